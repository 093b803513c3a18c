// Module vlkwlkmsge: the messages of the walker, the analysis pass and the
// interpreter, and those of the module walker, compiler and builders of the
// development library, registered in this order with their English and French
// texts (the last eight have only an English one).
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

// Of this module's symbols, only internal.add-message is named, and it is marked for elaboration.
// The loop in top_level calls it once per table entry while the module is set up, and nothing else
// here calls it at run time. The message names themselves are not listed as literals. top_level
// turns each name string into its symbol with vlk_string2symbol, so a new entry needs only a row
// in kMessages.
VLK_LITERALS(elab(sym("internal.add-message")))

struct Message {
    // name is a full symbol name, package prefix included: "walk.walking" becomes the symbol
    // walk.walking. english is always present. french may be nullptr, and top_level then registers
    // () as the French text. Both texts carry format directives that the condition's message
    // arguments fill in order. The same argument list fills whichever text is chosen, so a
    // translation must keep the directive count and the argument order of its English text.
    const char *name, *english, *french;
};

// Entries are registered in array order, one internal.add-message call each, and every name
// appears once. The walker looks a record up by its name. For example, register_definition signals
// walk.walking with (type name), so a function foo gives "Walking function `foo'".
// walk.error-no-definition-class gets (type name) in that order, and walk.error-inconsistant-defs
// gets (name type other-type), which fill its three %A. When a message is added or reworded, its
// arguments must still match its raisers. The last eight rows end in nullptr and so have no French
// text.
constexpr Message kMessages[] = {
    {"walk.walking", "Walking %A `%A'", "Parcours de %A `%A'"},
    {"walk.binding-initform", "binding initialization form", "forme d'initialisation d'une liaison"},
    {"walk.dynamic-variable", "dynamic variable", "variable dynamique"},
    {"walk.error-no-lexical-binding", "unbound lexical variable `%A'", "variable lexicale `%A' inconnue"},
    {"walk.error-repeated-lambda-list-keyword", "repeated lambda list keyword `%A'", "mot-clef répété `%A'"},
    {"walk.error-illegal-function-specifier", "illegal operator `%A'", "opérateur invalide `%A'"},
    {"walk.illegal-required-parameter", "illegal required parameter `%A'", "paramètre requis incorrect `%A'"},
    {"walk.illegal-lambda-list", "illegal lambda list `%A'", "lambda-liste incorrecte `%A'"},
    {"walk.illegal-lambda-list-fragment", "illegal lambda list tail `%A'", "fragment de lambda-liste incorrect `%A'"},
    {"walk.illegal-let-binding", "illegal let binding `%A'", "liaison dans let incorrecte `%A'"},
    {"walk.error-local-functions-unused", "unused local functions %s", "fonctions locales inutilisées %s"},
    {"walk.error-local-function-unused", "unused local function `%A'", "fonction locale inutilisée `%A'"},
    {"walk.error-parameters-following-rest", "parameters following `rest:' or `multiple:': `%A'", "paramètres déclarés après `rest:' ou `multiple:' : `%A'"},
    {"walk.error-unknown-multiple-keyword", "unknown keyword `%A' instead of `rest:' or `multiple:'", "mot-clé inconnue au lieu de `rest:' ou `multiple:' : `%A'"},
    {"walk.error-illegal-optional-parameter", "illegal optional parameter `%A'", "paramètre de optional `%A' invalide"},
    {"walk.assuming-dynamic", "assuming variable `%A' is dynamic", "variable `%A' presumée dynamique"},
    {"walk.error-bindings-unused", "variables %s unused", "variables %s inutilisées"},
    {"walk.error-binding-unused", "variable `%A' unused", "variable `%A' inutilisée"},
    {"walk.error-tag-not-symbol", "block name `%A' is not a symbol", "le nom de block `%A' n'est pas un symbole"},
    {"walk.tag-not-found", "tag `%A' not found", "la marque `%A' n'est pas trouvée"},
    {"walk.error-block-unused", "block `%A' is unused", "block `%A' inutilisé"},
    {"walk.error-dotted-pair-in-special-form", "improper list in special form %A", "paire pointée dans une forme spéciale %A"},
    {"walk.error-missing-syntax-unit", "missing syntax unit %A in `%A'", "unité syntaxique %A manquante dans un `%A'"},
    {"walk.error-malformed-syntax-unit", "malformed %A in form `%A'", "unite syntaxique %A mal formée dans un `%A'"},
    {"walk.error-during-macroexpansion", "error in macroexpansion of `%A'", "erreur durant la macroexpansion de `%A'"},
    {"walk.error-during-read", "error occured during read", "erreur durant la lecture"},
    {"walk.error-extra-syntax-unit", "extra syntax unit in special form `%A'", "unité syntaxique excédentaire dans une forme spéciale `%A'"},
    {"walk.error-bad-variable", "illegal variable `%A'", "variable `%A' incorrecte"},
    {"walk.error-constant-in-variable-position", "literal `%A' in variable position", "literal `%A' en position de variable"},
    {"walk.error-definitions-not-used", "unused definitions: %A", "définitions inutilisées : %A"},
    {"walk.error-no-definition-class", "unknown definition class `%A' for `%A'", "classe de définition `%A' inconnue pour `%A'"},
    {"walk.error-no-function-class", "unknown function class `%A'", "classe de fonctions `%A' inconnue"},
    {"walk.nested-definition", "illegal nested definition for %A `%A'", "definition imbriquée pour %A `%A'"},
    {"walk.nested-function-definition", "illegal nested definition for function `%A'", "définition imbriquée pour la fonction `%A'"},
    {"walk.error-repeated-export", "repeated export for %A: %A", "exportation répétée pour %A : %A"},
    {"walk.error-repeat-definition", "repeated definition for %A `%A'", "définition répétée de %A `%A'"},
    {"walk.error-inconsistant-defs", "inconsistent definitions for `%A': %A and %A", "définitions inconsistantes pour `%A': %A %A"},
    {"walk.error-too-few-arguments", "too few arguments for `%A'", "pas assez d'arguments pour `%A'"},
    {"walk.error-too-many-arguments", "too many arguments for `%A'", "trop d'arguments pour `%A'"},
    {"walk.error-exported-but-undefined", "undefined exported definition: %A", "definition exportée absente : %A"},
    {"walk.error-unbound-definition", "no definition for %A `%A'", "définition inconnue pour %A `%A'"},
    {"walk.error-repeated-formal-parameter", "repeated parameter `%A'", "paramètre `%A' répété"},
    {"walk.used-ignored-variable", "variable `%A' is declared as ignored but is actually used", "variable `%A' utilisée bien que declarée ignorée"},
    {"walk.walking-module", "Walking module `%A' at level %s", "Parcours du module `%A' au niveau %s"},
    {"walk.message-c-compiling", "Compiling C code to binary for `%A'", "Compilation du code C en binaire pour `%A'"},
    {"walk.message-precompiling", "Precompiling %A `%A'", "Précompilation de %A `%A'"},
    {"walk.build-aborted-walk-errors", "building of module `%A' aborted due to analysis errors", "fabrication du module `%A' interrompue en raison d'erreurs d'analyse"},
    {"walk.build-aborted-generation-errors", "building of module `%A' aborted due to generation errors", "fabrication du module `%A' interrompue en raison d'erreurs à la génération"},
    {"walk.build-aborted-c-errors", "building of `%A' aborted due to C compiler errors", "fabrication de `%A' interrompue en raison d'erreurs du compilateur C"},
    {"walk.build-aborted-link-errors", "building of `%A' aborted due to link errors", "fabrication de `%A' interrompue en raison d'erreurs d'édition de liens"},
    {"walk.build-aborted-image-errors", "building of `%A' aborted due to errors during image saving", "fabrication de `%A' interrompue en raison d'erreurs de sauvegarde de l'image"},
    {"walk.message-generating", "Generating %A `%A'", "Génération de %A `%A'"},
    {"walk.message-analyzing", "Analyzing %A `%A'", "Analyse de %A `%A'"},
    {"walk.message-done-generating", "Done generating %A", "Fin de generation de %A"},
    {"walk.verifying-environment", "Verifying environment for `%A'", "Vérification de l'environnement pour `%A'"},
    {"walk.opening", "Opening %s", "Ouverture de %s"},
    {"walk.syntax-redefined", "Keyword syntax `%A' redefined", "Syntaxe du mot-clef `%A' redéfinie"},
    {"walk.missing-explicit-application-execution-modules", "Missing explicit execution modules ", "Modules d'execution manquants "},
    {"walk.primitive-not-used", "the primitive `%A' is not used at this development level", "la primitive `%A' n'est pas utilisée à ce niveau de développement"},
    {"walk.unimplemented-form", "unimplemented form `%A'", "forme non implementée `%A'"},
    {"walk.unimplemented-keyword", "unimplemented generation keyword `%A'", "mot clef `%A' non implémenté"},
    {"walk.error-closed-tagbody-label", "closed-over tagbody label `%A'", "étiquette `%A' enfermée"},
    {"walk.multiple-not-found", "unbound multiple variable `%A'", "variable multiple `%A' inconnue"},
    {"walk.block-not-found", "block `%A' not found", "bloc `%A' inconnu"},
    {"walk.error-bad-level-case-clauses", "incorrect case-level clause `%A'", "clause `%A' incorrecte dans un case-level"},
    {"walk.error-non-list-level-case-clause", "incorrect case-level clause: `%A'", "clause de case-level incorrecte : `%A'"},
    {"walk.error-bad-case-level-level", "incorrect development level `%A' in a case-level clause", "niveau de développement `%A' incorrect dans un case-level"},
    {"walk.error-dotted-pair-in-form", "improper list in form %A", "paire pointée dans la forme %A"},
    {"walk.extern-funcall-not-interpretable", "interpreter cannot evaluate call to external function `%A'", "ne peut pas interpréter un appel à la fonction externe `%A'"},
    {"walk.csym-ptr-not-interpretable", "interpreter cannot get external function address for `%A'", "l'interprète ne peut pas trouver l'addresse de fonction externe `%A'"},
    {"walk.constant-redefined", "literal `%A' redefined", "le literal `%A' a été redéfini"},
    {"walk.primitive-redefined", "primitive `%A' redefined", "la primitive `%A' a été redéfinie"},
    {"walk.empty-module", "module `%A' is empty", "le module `%A' est vide"},
    {"walk.illegal-literal-type", "illegal literal type `%A' for literal `%A'", "`%A' est un type de litéral incorrect dans `%A'"},
    {"walk.function-redefined", "function `%A' redefined", "la fonction `%A' a été redéfinie"},
    {"walk.elaboration-aborted-walk-errors", "elaboration of module %A aborted due to analysis errors", "élaboration du module %A interrompue pour cause d'erreurs d'analyse"},
    {"walk.elaboration-aborted", "elaboration of module %A aborted", "élaboration du module %A interrompue"},
    {"walk.tag-target-not-symbol", "go tag `%A' not a symbol", "le tag de go `%A' n'est pas un symbole"},
    {"walk.tag-is-in-tag-list-but-not-body", "go tag `%A' not found in body: %A", "le tag de go `%A' est introuvable dans %A"},
    {"walk.must-be-defined-before-its-use", "%A `%A' must be defined before its use", "%A `%A' doit être défini avant son utilisation"},
    {"walk.module-all-definitions", "module definitions: %A", "définitions du module: %A"},
    {"walk.multiple-exporters-found", "found multiple exporters for %A, please add correct exporters to key `%A'", "exporteurs multiples pour %A, ajoutez les exporteurs corrects à la clef `%A'"},
    {"walk.found-execution-exporters", "Found execution exporters: %A", "Exporteurs d'exécution trouvés: %A"},
    {"walk.found-compilation-exporters", "Found compilation exporters: %A", "Exporteurs de compilation trouvés: %A"},
    {"walk.error-execution-definition-not-found", "%A `%A' not found for execution", "%A %A non trouvée pour l'exécution"},
    {"walk.error-compilation-definition-not-found", "%A `%A' not found for compilation", "%A %A non trouvée pour la compilation"},
    {"walk.external-compilation-definitions", "External compilation definitions: %A", "Définitions de compilation externes : %A"},
    {"walk.external-execution-definitions", "External execution definitions: %A", "Définitions d'exécution externes : %A"},
    {"walk.heap-too-large", "heap too large for executable %A, better size is %A", "tas trop grand pour l'exécutable %A, une meilleure taille est %A"},
    {"walk.heap-too-small", "heap too small for executable %A, minimum size is %A", "tas trop petit pour l'exécutable %A, taille minimale %A"},
    {"walk.definitions-not-exported", "global definitions not exported: %A", "définitions globales non exportées : %A"},
    {"walk.non-closable-variable", "free lexical variable `%A' cannot be closed over", "la variable lexicale `%A' ne peut pas être close"},
    {"walk.unknown-exported-definition", "unknown exported definition %A `%A'", "definition exportée inconnue : %A `%A'"},
    {"walk.bad-verbosity-level", "bad verbosity level `%A'", "niveau de verbosité incorrect : `%A'"},
    {"walk.illegal-class-name", "illegal class name `%A'", "nom de classe incorrect : `%A'"},
    {"walk.ignore-used-for-value", "an 'ignore' form cannot be used in a value position", "une forme 'ignore' ne peut pas être utilisée pour sa valeur"},
    {"walk.error-bad-module-level", "bad module level `%A'", "niveau `%A' incorrect"},
    {"walk.missing-constructor", "missing constructor for form %A", nullptr},
    {"walk.illegal-option-value", "illegal option value in export", nullptr},
    {"walk.illegal-class-export-option", "illegal class export option", nullptr},
    {"rizadez.must-be-quoted", "argument %A must be quoted", nullptr},
    {"walk.error-unknown-binding-type", "unknown binding type %A", nullptr},
    {"walk.cannot-find-function", "cannot find function for interpreted function %A", nullptr},
    {"walk.unknown-context-name", "unknown context name `%A'", nullptr},
    {"walk.local-function-procedure-variable-not-found", "local function procedure variable `%A' not found in environment", nullptr},
};

// top_level runs when the module is set up and returns nothing. Each call copies both C texts into
// fresh strings with ll_make_string_copying_c, so the strings the table holds do not point into
// this static array. The fourth argument is always 0. Any condition that names one of these
// messages must be raised only after this loop has run.
void top_level()
{
    // One call per entry: the name as a symbol, the English string, then the French string or ()
    // when french is nullptr, then 0. A table of n rows therefore makes exactly n calls.
    for (const Message &m : kMessages)
        call(SYM("internal.add-message"), vlk_string2symbol(m.name), ll_make_string_copying_c(m.english),
             m.french ? ll_make_string_copying_c(m.french) : 0, 0);
}

}  // namespace

// Registers the module vlkwlkmsge with top_level as its set-up function. The level string
// "standard" is one of the four symbols that walk.module-levels lists in the walker's bookkeeping
// part: interactive, debug, standard and delivery.
VLK_MODULE(vlkwlkmsge, "standard", top_level)
