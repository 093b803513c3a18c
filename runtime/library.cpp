// The run-time library's entry: its modules in their elaboration order (a
// module not yet written is absent), its locators and its build stamp.
#include "vlk/module_kit.h"
#include "vlk/runtime.h"

// The declarations follow the units table below, whose order is the elaboration order, so a module
// that calls another while it elaborates must come after it. vlkmsge comes before vlkconds, which
// calls internal.add-message without checking that it is bound, and before vlkconfige, whose
// messages are then registered. vlktimes comes before vlktime, which reads and writes the slots at
// the positions vlktimes checks. vlkboote comes early, and vlkerre and the stream modules, which
// replace its printing and error functions, come after it. vlkconfige comes before vlkprintf and
// the product modules, so its version and herald use their fallbacks until those are elaborated.
VLK_MODULE_DECLARE(vlkmrowe)
VLK_MODULE_DECLARE(vlkptre)
VLK_MODULE_DECLARE(vlkfixe)
VLK_MODULE_DECLARE(vlkfloate)
VLK_MODULE_DECLARE(vlkaddresse)
VLK_MODULE_DECLARE(vlklibexte)
VLK_MODULE_DECLARE(vlkvectore)
VLK_MODULE_DECLARE(vlkliste)
VLK_MODULE_DECLARE(vlkfore)
VLK_MODULE_DECLARE(vlkstringe)
VLK_MODULE_DECLARE(vlkboote)
VLK_MODULE_DECLARE(vlkapplye)
VLK_MODULE_DECLARE(vlklowose)
VLK_MODULE_DECLARE(vlkhe)
VLK_MODULE_DECLARE(vlktype)
VLK_MODULE_DECLARE(vlkfne)
VLK_MODULE_DECLARE(vlkundefe)
VLK_MODULE_DECLARE(vlksymbole)
VLK_MODULE_DECLARE(vlkinttypse)
VLK_MODULE_DECLARE(vlkbasice)
VLK_MODULE_DECLARE(vlkfeature)
VLK_MODULE_DECLARE(vlkstre)
VLK_MODULE_DECLARE(vlksetse)
VLK_MODULE_DECLARE(vlkcharctre)
VLK_MODULE_DECLARE(vlkdefune)
VLK_MODULE_DECLARE(vlksetf1e)
VLK_MODULE_DECLARE(vlkmsgs)
VLK_MODULE_DECLARE(vlkmsge)
VLK_MODULE_DECLARE(vlksysmsge)
VLK_MODULE_DECLARE(vlkerre)
VLK_MODULE_DECLARE(vlksorte)
VLK_MODULE_DECLARE(vlkconfige)
VLK_MODULE_DECLARE(vlkgcinfos)
VLK_MODULE_DECLARE(vlkevquote)
VLK_MODULE_DECLARE(vlkitmane)
VLK_MODULE_DECLARE(vlkmodules)
VLK_MODULE_DECLARE(vlktlsdfuns)
VLK_MODULE_DECLARE(vlktlsmcs)
VLK_MODULE_DECLARE(vlktlsgfe)
VLK_MODULE_DECLARE(vlktls0s)
VLK_MODULE_DECLARE(vlktls1s)
VLK_MODULE_DECLARE(vlktls2s)
VLK_MODULE_DECLARE(vlktlsclsse)
VLK_MODULE_DECLARE(vlktlsmaine)
VLK_MODULE_DECLARE(vlktlsdfune)
VLK_MODULE_DECLARE(vlktlsmc2e)
VLK_MODULE_DECLARE(vlktlsmce)
VLK_MODULE_DECLARE(vlktlshis)
VLK_MODULE_DECLARE(vlktlsconse)
VLK_MODULE_DECLARE(vlktlsmsge)
VLK_MODULE_DECLARE(vlkfilname)
VLK_MODULE_DECLARE(vlkconds)
VLK_MODULE_DECLARE(vlkconditne)
VLK_MODULE_DECLARE(vlkbignume)
VLK_MODULE_DECLARE(vlkratioe)
VLK_MODULE_DECLARE(vlkgarithe)
VLK_MODULE_DECLARE(vlktimes)
VLK_MODULE_DECLARE(vlktime)
VLK_MODULE_DECLARE(vlkfile)
VLK_MODULE_DECLARE(vlkstreams)
VLK_MODULE_DECLARE(vlkprins)
VLK_MODULE_DECLARE(vlkstreame)
VLK_MODULE_DECLARE(vlkprintf)
VLK_MODULE_DECLARE(vlkprine)
VLK_MODULE_DECLARE(vlkreade)
VLK_MODULE_DECLARE(vlktlsprnte)
VLK_MODULE_DECLARE(vlkprods)
VLK_MODULE_DECLARE(vlkprodbe)
VLK_MODULE_DECLARE(vlkprodae)
VLK_MODULE_DECLARE(vlksele)
VLK_MODULE_DECLARE(vlkmme)
VLK_MODULE_DECLARE(vlkfinalizs)
VLK_MODULE_DECLARE(vlkfinalize)
VLK_MODULE_DECLARE(vlkregexs)
VLK_MODULE_DECLARE(vlkregexe)
VLK_MODULE_DECLARE(vlkparcels)
VLK_MODULE_DECLARE(vlkparcele)
VLK_MODULE_DECLARE(vlkpaths)
VLK_MODULE_DECLARE(vlkpathe)

namespace {
// Stamps 0: the library's and each module's stamp is the time of the library
// file itself, so an image made with another build is refused.
const vlk::kit::Unit units[] = {
    VLK_UNIT(vlkmrowe, 0),
    VLK_UNIT(vlkptre, 0),
    VLK_UNIT(vlkfixe, 0),
    VLK_UNIT(vlkfloate, 0),
    VLK_UNIT(vlkaddresse, 0),
    VLK_UNIT(vlklibexte, 0),
    VLK_UNIT(vlkvectore, 0),
    VLK_UNIT(vlkliste, 0),
    VLK_UNIT(vlkfore, 0),
    VLK_UNIT(vlkstringe, 0),
    VLK_UNIT(vlkboote, 0),
    VLK_UNIT(vlkapplye, 0),
    VLK_UNIT(vlklowose, 0),
    VLK_UNIT(vlkhe, 0),
    VLK_UNIT(vlktype, 0),
    VLK_UNIT(vlkfne, 0),
    VLK_UNIT(vlkundefe, 0),
    VLK_UNIT(vlksymbole, 0),
    VLK_UNIT(vlkinttypse, 0),
    VLK_UNIT(vlkbasice, 0),
    VLK_UNIT(vlkfeature, 0),
    VLK_UNIT(vlkstre, 0),
    VLK_UNIT(vlksetse, 0),
    VLK_UNIT(vlkcharctre, 0),
    VLK_UNIT(vlkdefune, 0),
    VLK_UNIT(vlksetf1e, 0),
    VLK_UNIT(vlkmsgs, 0),
    VLK_UNIT(vlkmsge, 0),
    VLK_UNIT(vlksysmsge, 0),
    VLK_UNIT(vlkerre, 0),
    VLK_UNIT(vlksorte, 0),
    VLK_UNIT(vlkconfige, 0),
    VLK_UNIT(vlkgcinfos, 0),
    VLK_UNIT(vlkevquote, 0),
    VLK_UNIT(vlkitmane, 0),
    VLK_UNIT(vlkmodules, 0),
    VLK_UNIT(vlktlsdfuns, 0),
    VLK_UNIT(vlktlsmcs, 0),
    VLK_UNIT(vlktlsgfe, 0),
    VLK_UNIT(vlktls0s, 0),
    VLK_UNIT(vlktls1s, 0),
    VLK_UNIT(vlktls2s, 0),
    VLK_UNIT(vlktlsclsse, 0),
    VLK_UNIT(vlktlsmaine, 0),
    VLK_UNIT(vlktlsdfune, 0),
    VLK_UNIT(vlktlsmc2e, 0),
    VLK_UNIT(vlktlsmce, 0),
    VLK_UNIT(vlktlshis, 0),
    VLK_UNIT(vlktlsconse, 0),
    VLK_UNIT(vlktlsmsge, 0),
    VLK_UNIT(vlkfilname, 0),
    VLK_UNIT(vlkconds, 0),
    VLK_UNIT(vlkconditne, 0),
    VLK_UNIT(vlkbignume, 0),
    VLK_UNIT(vlkratioe, 0),
    VLK_UNIT(vlkgarithe, 0),
    VLK_UNIT(vlktimes, 0),
    VLK_UNIT(vlktime, 0),
    VLK_UNIT(vlkfile, 0),
    VLK_UNIT(vlkstreams, 0),
    VLK_UNIT(vlkprins, 0),
    VLK_UNIT(vlkstreame, 0),
    VLK_UNIT(vlkprintf, 0),
    VLK_UNIT(vlkprine, 0),
    VLK_UNIT(vlkreade, 0),
    VLK_UNIT(vlktlsprnte, 0),
    VLK_UNIT(vlkprods, 0),
    VLK_UNIT(vlkprodbe, 0),
    VLK_UNIT(vlkprodae, 0),
    VLK_UNIT(vlksele, 0),
    VLK_UNIT(vlkmme, 0),
    VLK_UNIT(vlkfinalizs, 0),
    VLK_UNIT(vlkfinalize, 0),
    VLK_UNIT(vlkregexs, 0),
    VLK_UNIT(vlkregexe, 0),
    VLK_UNIT(vlkparcels, 0),
    VLK_UNIT(vlkparcele, 0),
    VLK_UNIT(vlkpaths, 0),
    VLK_UNIT(vlkpathe, 0),
};
}  // namespace

// The library takes the units table as it stands, so moving an entry in the table moves that
// module in the elaboration order. The library's stamp is 0, as is every unit's, so the library
// and all its modules carry the time of the same library file.
VLK_LIBRARY(libvlkrt, 0, units)
