// Module vlktlsmsge: the texts of the object system's messages, English and
// French, registered in the message registry in this order when the module
// elaborates (a registry not yet in the library leaves them unregistered).
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

// The module's single literal is the symbol internal.add-message. A module's literals keep the
// symbols they name alive, as lists.h notes for the names of its functions.
VLK_LITERALS(elab(sym("internal.add-message")))

constexpr MessageText kMessages[] = {
    {"telos.illegal-class-option?", "in class `%A', possible illegal class option `%A': %A", "dans la classe `%A', option de classe `%A' peut être mauvaise : %A"},
    {"telos.illegal-class-option", "illegal class option `%A' in class `%A'", "mauvaise option de classe `%A' dans la classe `%A'"},
    {"telos.illegal-generic-function-option", "in generic function `%A', illegal option `%A': %A", "dans la fonction générique `%A', mauvaise option `%A' : %A"},
    {"telos.illegal-slot-option", "in class `%A', slot `%A', illegal slot option `%A': %A (%A)", "dans la classe `%A', slot `%A', mauvaise option de slot `%A' : %A (%A)"},
    {"telos.illegal-slot-option-value?", "in class `%A', slot `%A', probable illegal slot option `%A': %A", "dans la classe `%A', slot `%A', valeur d'option de slot `%A'\npotentiellement mauvaise : %A"},
    {"telos.superclass-not-a-class", "for class `%A', the superclass `%A' is not a class", "pour la classe `%A', la superclasse `%A' n'est pas une classe"},
    {"telos.cant-redefine-metaclass", "metaclass `%A' cannot be redefined", "la métaclasse `%A' ne peut pas etre redéfinie"},
    {"telos.no-superclasses", "no superclasses specified for the class `%A'", "il n'y a pas de superclasse specifiée pour la classe `%A'"},
    {"telos.incongruent-lambda-lists", "incongruent lambda lists: method is [%A-%A]; gf is [%A-%A]", "lambda listes incoherentes : méthode est [%A-%A]; fg est [%A-%A]"},
    {"telos.incompatible-metaclasses", "subclass `%A' and superclass `%A' have incompatible metaclasses.", "la sousclasse `%A' et superclasse `%A' ont des métaclasses incompatibles."},
    {"telos.no-slot-found", "in class `%A', slot `%A' not found", "dans la classe `%A', le slot `%A' n'a pas été trouvé"},
    {"telos.unbound-slot", "slot `%A' not bound in %A `%A'.", "le slot `%A' n'est pas lié dans le %A `%A'"},
    {"telos.no-applicable-methods", "no applicable methods for `%A'\narguments: %A\nargument types: %A\nalternatives are: %s", "pas de méthode applicable pour `%A'\narguments: %A\ntypes d'arguments: %A\nles alternatifs sont: %s"},
    {"telos.not-a-metaclass", "%A is not a metaclass: %A", "%A n'est pas une métaclasse : %A"},
    {"telos.primitive-class", "%A is a primitive class", "%A est une classe primitive"},
    {"telos.invalid-specializer", "`%A' is not a legal specializer.", "`%A' n'est pas un specialisateur legal."},
    {"telos.not-a-generic-function", "`%A' is not a generic function.", "`%A' n'est pas une fonction générique"},
    {"telos.illegal-constructor-syntax", "illegal constructor syntax for class `%A': %A", "mauvaise syntaxe de constructeur pour la classe `%A' : %A"},
    {"telos.too-many-superclasses", "too many superclasses for class `%A': %A", "trop de superclasses pour la class `%A' : %A"},
    {"telos.illegal-slot-name", "illegal slot name `%A' in class `%A'", "mauvais nom de slot `%A' dans la classe `%A'"},
    {"telos.superstructure-not-defined--using-object", "Superstructure %A of %A undefined.", "La super-structure %A de %A n'est pas définie."},
    {"telos.not-a-method", "`%A' is not a method.", "`%A' n'est pas une méthode."},
    {"telos.not-a-method-class", "%A is not a method class.", "%A n'est pas une classe de méthode."},
    {"telos.not-a-generic-function-class", "%A is not a generic function class.", "%A n'est pas une classe de fonction générique."},
    {"telos.no-lambda-list", "no lambda list", "pas de lambda liste"},
    {"telos.illegal-lambda-list", "illegal lambda list for `%A': %A", "mauvaise liste de paramètres pour `%A' : %A"},
    {"telos.undefined-class", "`%A' is not a defined class.", "`%A' n'est pas une classe définie."},
    {"telos.strange-slot-in-cons-class", "`%A' is a strange slot name for the cons-class `%A'.", "`%A' est un nom de slot bizarre pour la cons-classe `%A'."},
    {"telos.no-class-name", "the %A `%A' has no specified class name", "la %A `%A' n'a pas de nom de classe specifié"},
    {"telos.obsolete-class", "can't instantiate the obsolete class `%A'", "la classe obsolète `%A' ne peut pas etre instanciée"},
    {"telos.illegal-slot-initargs", "illegal keywords for the slot `%A', metaclass `%A' : %A", "mauvaises keywords pour le slot `%A', metaclasse `%A' : %A"},
    {"telos.keyword-not-found", "keyword `%A' not found for class `%A'\nslots are: %A", "mot clef `%A' non-trouvé pour la classe `%A'\nles slots sont: %A"},
    {"telos.strange-state", "strange inheritance state -- call Korvel", "bizarre état de l'héritage --- veuillez téléphoner à Korvel"},
    {"telos.incompatible-slot-classes", "for class `%A', the slot class `%A' of direct slot `%A'\nis incompatible with the slot class %A of inherited slot `%A'", "pour la classe `%A', la classe `%A' pour du champ direct `%A'\nest incompatible avec la classe %A du champ herite `%A'."},
    {"telos.slot-missing", "in %A `%A', the slot `%A' is missing.", "dans le %A `%A', il manque le slot `%A'."},
    {"telos.class-not-found", "class `%A' does not exist for access to slot `%A' in %A `%A'.", "la classe `%A' n'existe pas pour un accès au slot `%A' dans le %A `%A'."},
    {"telos.wrong-class", "the %A `%A' should be an instance of %A for access to slot `%A'.", "le %A `%A' devrait être une instance de %A pour accéder au slot `%A'."},
    {"telos.position-changed", "the position of the slot `%A' in the class `%A' changed from %A to %A", "la position du slot `%A' dans la classe `%A' a changé de %A à %A"},
    {"errclass", "`%A' is not a class.", "`%A' n'est pas une classe."},
    {"telos.no-slot-class", "no slot class `%A' for the slot `%A'.", "`%A' n'est pas une classe de slot pour le slot `%A'."},
    {"telos.initarg-not-found", "for constructor `%A', keyword `%A' not found.", "pour le constructeur `%A', le mot-clef `%A' n'a pas été trouvé."},
    {"telos.invalid-constructor-args", "for class `%A', invalid constructor arguments %A", "pour la classe `%A', les arguments du constructeur %A sont invalides."},
    {"telos.no-metaclass", "the metaclass `%A' for class `%A' does not exist", "la métaclasse `%A' pour la classe `%A' n'existe pas"},
    {"telos.cannot-change-metaclass", "the class of %A cannot be changed from %A to %A.", "la classe de %A ne peut pas être changée de %A à %A."},
    {"telos.already-finalizing", "already finalizing class `%A'.", "la finalization de la classe `%A' est déjà en cours."},
    {"telos.function-prototype-mismatch", "function prototype mismatch between %A and %A", "mauvaise correspondence entre les prototypes de fonction %A et %A."},
    {"telos.no-class", "the class `%A' is not defined: %A", "la classe `%A' n'est pas définie : %A"},
    {"telos.bad-generic-function-option", "in generic function `%A', bad value `%A' for option `%A': %A", "dans la fonction générique `%A', mauvaise valeur `%A' pour l'option `%A' : %A"},
    {"telos.class-not-first-in-cpl", "the class `%A' is not first in its precedence list %A", "la classe `%A' n'est pas la première dans sa liste de précédence %A"},
    {"telos.inheritance-loop", "the class `%A' appears in its precedence list %A", "la classe `%A' se trouve dans sa propre liste de précédence %A"},
    {"telos.illegal-method-function", "illegal method function with arguments", "mauvaise fonction de méthode avec les arguments"},
    {"telos.no-function-prototyper", "no function prototyper", "pas de prototypeur de fonction"},
    {"no-discriminating-function", "no discriminating function", "pas de fonction de discrimination"},
    {"telos.errkey", "`%A' is not a keyword", "`%A' n'est pas un keyword"},
    {"telos.illegal-metaclass-keyword", "in %A `%A', `%A' is not a legal keyword", "dans le %A `%A', `%A' n'est pas un mot clef légal"},
};

// Hands the whole table to add_messages at once, so the messages are registered in table order.
// Each entry is a key, an English text and a French text. The two texts of an entry carry the same
// number of directives, so one argument list fits either language; in
// telos.incompatible-slot-classes, for example, both have five %A. Keys are used exactly as
// written: errclass and no-discriminating-function have no telos. prefix, and
// telos.illegal-class-option? is a different key from telos.illegal-class-option. A "\n" inside a
// text breaks the message onto a new line.
void top_level() { add_messages(kMessages); }

}  // namespace

// Declares the module vlktlsmsge in "standard" with top_level as its elaboration function, so the
// registration happens once, when the module elaborates.
VLK_MODULE(vlktlsmsge, "standard", top_level)
