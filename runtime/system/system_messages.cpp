// Module vlksysmsge: the 72 system messages that the kernel and the core data
// types report, each registered with its English and its French text, in
// their order.
//
// A text that the system does not give is (): a message without a French text
// prints in English, and the four without any text print their own names.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

// Declares internal.add-message so that SYM("internal.add-message") in top_level can name it. The
// message names themselves are not literals: they are interned from the table at run time.
VLK_LITERALS(elab(sym("internal.add-message")))

struct SystemMessage {
    // Passed unchanged to vlk_string2symbol, so a bare name such as errnhs and a dotted one such
    // as internal.errbool each become the symbol the message is registered under.
    const char *name;     // dotted: package.name
    // A null pointer is turned into () by text(); any other value is copied into a fresh string.
    const char *english;  // or nullptr
    // Null for a message whose French text the system does not give, such as errnhs.
    const char *french;   // or nullptr
};

// Registered in array order by top_level. Four entries have both texts null and so carry no text
// at all: internal.errnal, errbal, errnda and internal.illegal-function-name.
const SystemMessage system_messages[] = {
    {"errnhs", "`%A' is not a hash set", nullptr},
    {"errnht", "`%A' is not a hash table", "`%A' n'est pas une table de hachage"},
    {"internal.illegal-pt-value", "`%A' cannot be a pattern table value", nullptr},
    {"errwna", "wrong number of arguments: min %A, max %A, given %A",
     "mauvais nombre d'arguments : min %A, max %A, reçu %A"},
    {"errtfa", "too few arguments: min %A, given %A", "trop peu d'arguments : min %A, reçu %A"},
    {"errtma", "too many arguments: min %A, max %A, given %A", "trop d'arguments : min %A, max %A, reçu %A"},
    {"errnia", "`%A' is not an integer", "`%A' n'est pas un entier"},
    {"errnca", "`%A' is not a character", nullptr},
    {"err0dv", "division by 0", "division par 0"},
    {"errnsa", "`%A' is not a string", "`%A' n'est pas une chaine"},
    {"errsym", "`%A' is not a symbol", "`%A' n'est pas un symbole"},
    {"internal.errbool", "`%A' is neither `t' nor `()'", "`%A' n'est ni `t' ni `()'"},
    {"internal.errkey", "`%A' is not a keyword", "`%A' n'est pas un keyword"},
    {"errnid", "`%A' is not a symbol or keyword", "`%A' n'est pas un symbole ou keyword"},
    {"errfun", "`%A' is not a function", "`%A' n'est pas une fonction"},
    {"erroob", "%A is out of bounds", "%A est hors limite"},
    {"errstx", "syntax error", "erreur de syntaxe"},
    {"errnco", "`%A' is not a cons", nullptr},
    {"errnla", "`%A' is not a list", "`%A' n'est pas une liste"},
    {"internal.errnpl", "`%A' is not a proper list", "`%A' n'est pas une liste propre"},
    {"internal.errnal", nullptr, nullptr},
    {"internal.not-plist", "`%A' is not a p-list", "`%A' n'est pas une liste de propriétés"},
    {"internal.errninpl", "no key `%A' is in the p-list `%A'", nullptr},
    {"internal.errninal", "no key `%A' is in the a-list `%A'", nullptr},
    {"errudf", "undefined function `%A'", "fonction `%A' non définie"},
    {"errnyi", "not yet implemented", "trait non encore implémenté"},
    {"errnna", "`%A' is not a number", "`%A' n'est pas numérique"},
    {"errrow", "`%A' is not a row", nullptr},
    {"errudv", "undefined dynamic variable `%A'", "variable dynamique `%A' non définie"},
    {"internal.errudg", "undefined global variable `%A'", "variable globale `%A' non définie"},
    {"errbal", nullptr, nullptr},
    {"errbpa", "bad parameter `%A'", "mauvais paramètre `%A'"},
    {"errvec", "`%A' is not a vector", nullptr},
    {"errstc", "`%A' is not a structure", "`%A' n'est pas une structure"},
    {"errnfa", "`%A' is not a float", "`%A' n'est pas un flottant"},
    {"errnda", nullptr, nullptr},
    {"errnoa", "`%A' is not a Velk object", "`%A' n'est pas un objet Velk"},
    {"errfile", "file %s not found", "fichier %s inconnu"},
    {"internal.errfilepath", "file `%s' not found in (path)", nullptr},
    {"errtype", "`%A' is not a %A", "`%A' n'est pas un %A"},
    {"errnta", "`%A' is not a type", nullptr},
    {"rizadez.throw-tag-not-found", "tag `%A' not found", "échappement `%A' non trouvé"},
    {"internal.illegal-function-name", nullptr, nullptr},
    {"bad-multiple-index", "incorrect index %A", nullptr},
    {"multiple-index-overflow", "reference to element %A in multiple of size %A", nullptr},
    {"internal.no-setf-method", "no setf method for `%A'", "pas de méthode setf pour `%A'"},
    {"internal.row-not-found", "row `%A' not found", nullptr},
    {"internal.not-same-length", "`%A' and `%A' are not of the same length", nullptr},
    {"assertion-failed", "the assertion `%A' failed", "l'assertion `%A' a raté"},
    {"internal.unknown-keyword", "unrecognized keyword `%A'", "keyword non reconnu `%A'"},
    {"internal.keyword-not-symbol", "incorrect keyword `%A'", "keyword incorrect `%A'"},
    {"internal.missing-keyword-value", "missing associated value for keyword `%A'",
     "il manque la valeur associée au keyword `%A'"},
    {"internal.illegal-metaclass", "in structure `%A', illegal %A: %A", nullptr},
    {"internal.unrecognized-initfn", "unrecognized initfunction `%A'", nullptr},
    {"internal.no-constructor", "structure `%A' has no constructor", nullptr},
    {"internal.unknown-field", "in %A `%A', no field `%A'", nullptr},
    {"internal.invalid-function-prototyper", "in structure `%A', the function prototyper `%A' is invalid", nullptr},
    {"internal.no-structure", "`%A' is not the name of a structure", nullptr},
    {"internal.illegal-safety-spec", "in accessor `%A', `%A' is not a legal safety specification", nullptr},
    {"internal.not-a-constant", "`%A' is not a constant", nullptr},
    {"internal.illegal-constructor-keyword", "`%A' is an illegal constructor keyword", nullptr},
    {"internal.illegal-keyword-list", "`%A' are illegal constructor arguments", nullptr},
    {"internal.apply-too-many-args", "too many arguments for an application: %A, can take at most %A",
     "trop d'arguments pour une application : %A, accepte au maximum %A"},
    {"internal.verification-failed", "the arguments do not form a %A", "les arguments ne font pas de %A"},
    {"internal.verification-failed-1", "the argument is not a %A", "l'argument n'est pas un %A"},
    {"internal.return-verification-failed", "did not return a %A", "n'a pas rendu un %A"},
    {"internal.errundeffeat", "undefined feature `%A'", "feature non défini `%A'"},
    {"internal.errundefclass", "undefined class `%A'", "class non définie `%A'"},
    {"internal.errundefmsg", "undefined message `%A'", "message non défini `%A'"},
    {"internal.erroddplist", "odd plist", nullptr},
    {"internal.symbol-already-exists", "symbol `%A' already exists, can't change `%A''s package to `%A'", nullptr},
    {"internal.not-reentrant", "function cannot be called recursively, sorry",
     "la fonction ne peut pas être appelée en récursion, pitié"},
};

// Each call copies the C literal into a new string object, so no registered text points into this
// table; a null pointer gives 0, which is ().
Word text(const char *s) { return s ? ll_make_string_copying_c(s) : 0; }

// Run as the module's top level (see VLK_MODULE below): it makes one internal.add-message call per
// entry of system_messages, in array order.
void top_level()
{
    // A range-for over the whole array, so a row added to system_messages is registered with no
    // other change.
    for (const SystemMessage &m : system_messages) {
        // The symbol is made from the dotted name before the texts. The English string is held in
        // a local, while the French one is made inside the call's argument list.
        Word name = vlk_string2symbol(m.name);
        Word english = text(m.english);
        // The four arguments are the symbol, the English text, the French text and a fourth
        // argument that is always (), written Word(0).
        call(SYM("internal.add-message"), name, english, text(m.french), Word(0));
    }
}

}  // namespace

// Declares module vlksysmsge with top_level as its body, under the "standard" argument that the
// other modules here also pass.
VLK_MODULE(vlksysmsge, "standard", top_level)
