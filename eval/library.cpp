// The evaluator library's entry: its modules in their elaboration order (a
// module not yet written is absent), each with its build stamp, and its
// locators. The library's own stamp, which a saved image is checked against,
// is the time of the library file.
#include "vlk/module_kit.h"

// Declares the 59 modules named in the units table below, one line each and in the same order as
// the table. Each name is the one a module's own file gives in its VLK_MODULE line, as vlkbsm4 in
// eval/macros/assertion_macros.cpp and vlkverifye in eval/macros/builtin_verifiers.cpp. Adding a
// module takes both a line here and an entry at its place below.
VLK_MODULE_DECLARE(vlkexte)
VLK_MODULE_DECLARE(vlksetf2e)
VLK_MODULE_DECLARE(vlkvirfuns)
VLK_MODULE_DECLARE(vlkvirfune)
VLK_MODULE_DECLARE(vlkwlkmsge)
VLK_MODULE_DECLARE(vlkwlkconds)
VLK_MODULE_DECLARE(vlkwlkmetas)
VLK_MODULE_DECLARE(vlkwlkdefs)
VLK_MODULE_DECLARE(vlkwlks)
VLK_MODULE_DECLARE(vlkwlk2s)
VLK_MODULE_DECLARE(vlkwlkprnt)
VLK_MODULE_DECLARE(vlkwlkconse)
VLK_MODULE_DECLARE(vlkbasicdfs)
VLK_MODULE_DECLARE(vlkbasicdfm1)
VLK_MODULE_DECLARE(vlkbasicdfm2)
VLK_MODULE_DECLARE(vlkbasicdfe)
VLK_MODULE_DECLARE(vlkwlke)
VLK_MODULE_DECLARE(vlkwlkmape)
VLK_MODULE_DECLARE(vlkinterpe)
VLK_MODULE_DECLARE(vlkbdmchk)
VLK_MODULE_DECLARE(vlkbdmfun1)
VLK_MODULE_DECLARE(vlkbdmfun2)
VLK_MODULE_DECLARE(vlkbdmmac)
VLK_MODULE_DECLARE(vlkbdmmacopen)
VLK_MODULE_DECLARE(vlkbdmmisc)
VLK_MODULE_DECLARE(vlkbdmmsg1)
VLK_MODULE_DECLARE(vlkbdmmsg2)
VLK_MODULE_DECLARE(vlkbdmprim1)
VLK_MODULE_DECLARE(vlkbdmprim2)
VLK_MODULE_DECLARE(vlkbdmvar)
VLK_MODULE_DECLARE(vlkbdmxcv)
VLK_MODULE_DECLARE(vlkbsm1)
VLK_MODULE_DECLARE(vlkbsm2)
VLK_MODULE_DECLARE(vlkbsm3)
VLK_MODULE_DECLARE(vlkbsm4)
VLK_MODULE_DECLARE(vlkbsmcond)
VLK_MODULE_DECLARE(vlkbsmerr)
VLK_MODULE_DECLARE(vlkbsmmod)
VLK_MODULE_DECLARE(vlkbsmqq)
VLK_MODULE_DECLARE(vlkbsmwith)
VLK_MODULE_DECLARE(vlkbsvar)
VLK_MODULE_DECLARE(vlkstrs)
VLK_MODULE_DECLARE(vlkstrm)
VLK_MODULE_DECLARE(vlkextm)
VLK_MODULE_DECLARE(vlksetfm)
VLK_MODULE_DECLARE(vlksetfinte)
VLK_MODULE_DECLARE(vlktlsms)
VLK_MODULE_DECLARE(vlktlsm)
VLK_MODULE_DECLARE(vlktimeq)
VLK_MODULE_DECLARE(vlkfors)
VLK_MODULE_DECLARE(vlkform)
VLK_MODULE_DECLARE(vlkcondm)
VLK_MODULE_DECLARE(vlktypedm)
VLK_MODULE_DECLARE(vlkverifye)
VLK_MODULE_DECLARE(vlktimem)
VLK_MODULE_DECLARE(vlkfilem)
VLK_MODULE_DECLARE(vlkhm)
VLK_MODULE_DECLARE(vlkregexm)
VLK_MODULE_DECLARE(vlkprettye)

namespace {
// Elaboration follows the position of each entry: vlkbsm4, which defines prog1, assert,
// debug-assert, when-debug and internal.prototype-lambda, is 35th, and vlkverifye, whose top level
// calls read and make-string-stream, is 54th. The second argument of each entry is that module's
// stamp. The entries are not sorted by it; vlkvirfuns comes before vlkvirfune with a larger
// number, so an entry's place follows elaboration, not its stamp.
const vlk::kit::Unit units[] = {
    VLK_UNIT(vlkexte, 864255243),
    VLK_UNIT(vlksetf2e, 864256088),
    VLK_UNIT(vlkvirfuns, 864256569),
    VLK_UNIT(vlkvirfune, 864256558),
    VLK_UNIT(vlkwlkmsge, 864256718),
    VLK_UNIT(vlkwlkconds, 864256649),
    VLK_UNIT(vlkwlkmetas, 864256722),
    VLK_UNIT(vlkwlkdefs, 864256679),
    VLK_UNIT(vlkwlks, 864256767),
    VLK_UNIT(vlkwlk2s, 864256778),
    VLK_UNIT(vlkwlkprnt, 864256738),
    VLK_UNIT(vlkwlkconse, 864256673),
    VLK_UNIT(vlkbasicdfs, 864254931),
    VLK_UNIT(vlkbasicdfm1, 864254934),
    VLK_UNIT(vlkbasicdfm2, 864254938),
    VLK_UNIT(vlkbasicdfe, 864254942),
    VLK_UNIT(vlkwlke, 864256641),
    VLK_UNIT(vlkwlkmape, 864256709),
    VLK_UNIT(vlkinterpe, 864255719),
    VLK_UNIT(vlkbdmchk, 864254952),
    VLK_UNIT(vlkbdmfun1, 864254955),
    VLK_UNIT(vlkbdmfun2, 864254963),
    VLK_UNIT(vlkbdmmac, 864254966),
    VLK_UNIT(vlkbdmmacopen, 864254970),
    VLK_UNIT(vlkbdmmisc, 864254973),
    VLK_UNIT(vlkbdmmsg1, 864254977),
    VLK_UNIT(vlkbdmmsg2, 864254980),
    VLK_UNIT(vlkbdmprim1, 864254985),
    VLK_UNIT(vlkbdmprim2, 864254989),
    VLK_UNIT(vlkbdmvar, 864254993),
    VLK_UNIT(vlkbdmxcv, 864254997),
    VLK_UNIT(vlkbsm1, 864255002),
    VLK_UNIT(vlkbsm2, 864255009),
    VLK_UNIT(vlkbsm3, 864255014),
    VLK_UNIT(vlkbsm4, 864255019),
    VLK_UNIT(vlkbsmcond, 864255022),
    VLK_UNIT(vlkbsmerr, 864255027),
    VLK_UNIT(vlkbsmmod, 864255031),
    VLK_UNIT(vlkbsmqq, 864255036),
    VLK_UNIT(vlkbsmwith, 864255040),
    VLK_UNIT(vlkbsvar, 864255042),
    VLK_UNIT(vlkstrs, 864255251),
    VLK_UNIT(vlkstrm, 864255263),
    VLK_UNIT(vlkextm, 864255238),
    VLK_UNIT(vlksetfm, 864256073),
    VLK_UNIT(vlksetfinte, 864256079),
    VLK_UNIT(vlktlsms, 864256377),
    VLK_UNIT(vlktlsm, 864256370),
    VLK_UNIT(vlktimeq, 864256465),
    VLK_UNIT(vlkfors, 864255458),
    VLK_UNIT(vlkform, 864255442),
    VLK_UNIT(vlkcondm, 864255117),
    VLK_UNIT(vlktypedm, 864255650),
    VLK_UNIT(vlkverifye, 864255657),
    VLK_UNIT(vlktimem, 864256462),
    VLK_UNIT(vlkfilem, 864255299),
    VLK_UNIT(vlkhm, 864255628),
    VLK_UNIT(vlkregexm, 864256997),
    VLK_UNIT(vlkprettye, 864255950),
};
}  // namespace

// Registers libvlkeval with this table. dev/library.cpp uses the same macro with the same 0 and an
// empty table. The array's length comes from its initializer, 59 entries here.
VLK_LIBRARY(libvlkeval, 0, units)
