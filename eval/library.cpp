// The evaluator library's entry: its modules in their elaboration order (a
// module not yet written is absent), its locators and its build stamp. It is
// elaborated after the run-time library.
#include "vlk/module_kit.h"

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
VLK_MODULE_DECLARE(vlksetfm)
VLK_MODULE_DECLARE(vlksetfinte)
VLK_MODULE_DECLARE(vlktlsms)
VLK_MODULE_DECLARE(vlktlsm)
VLK_MODULE_DECLARE(vlktimeq)
VLK_MODULE_DECLARE(vlkform)
VLK_MODULE_DECLARE(vlkcondm)
VLK_MODULE_DECLARE(vlktypedm)
VLK_MODULE_DECLARE(vlkverifye)
VLK_MODULE_DECLARE(vlkhm)

namespace {
// Stamps 0: each stamp is the time of the library file itself, as in the
// run-time library.
const vlk::kit::Unit units[] = {
    VLK_UNIT(vlksetf2e, 0),
    VLK_UNIT(vlkvirfuns, 0),
    VLK_UNIT(vlkvirfune, 0),
    VLK_UNIT(vlkwlkmsge, 0),
    VLK_UNIT(vlkwlkconds, 0),
    VLK_UNIT(vlkwlkmetas, 0),
    VLK_UNIT(vlkwlkdefs, 0),
    VLK_UNIT(vlkwlks, 0),
    VLK_UNIT(vlkwlk2s, 0),
    VLK_UNIT(vlkwlkprnt, 0),
    VLK_UNIT(vlkwlkconse, 0),
    VLK_UNIT(vlkbasicdfs, 0),
    VLK_UNIT(vlkbasicdfm1, 0),
    VLK_UNIT(vlkbasicdfm2, 0),
    VLK_UNIT(vlkbasicdfe, 0),
    VLK_UNIT(vlkwlke, 0),
    VLK_UNIT(vlkwlkmape, 0),
    VLK_UNIT(vlkinterpe, 0),
    VLK_UNIT(vlkbdmchk, 0),
    VLK_UNIT(vlkbdmfun1, 0),
    VLK_UNIT(vlkbdmfun2, 0),
    VLK_UNIT(vlkbdmmac, 0),
    VLK_UNIT(vlkbdmmacopen, 0),
    VLK_UNIT(vlkbdmmisc, 0),
    VLK_UNIT(vlkbdmmsg1, 0),
    VLK_UNIT(vlkbdmmsg2, 0),
    VLK_UNIT(vlkbdmprim1, 0),
    VLK_UNIT(vlkbdmprim2, 0),
    VLK_UNIT(vlkbdmvar, 0),
    VLK_UNIT(vlkbsm1, 0),
    VLK_UNIT(vlkbsm2, 0),
    VLK_UNIT(vlkbsm3, 0),
    VLK_UNIT(vlkbsm4, 0),
    VLK_UNIT(vlkbsmcond, 0),
    VLK_UNIT(vlkbsmerr, 0),
    VLK_UNIT(vlkbsmmod, 0),
    VLK_UNIT(vlkbsmqq, 0),
    VLK_UNIT(vlkbsmwith, 0),
    VLK_UNIT(vlkbsvar, 0),
    VLK_UNIT(vlkstrs, 0),
    VLK_UNIT(vlkstrm, 0),
    VLK_UNIT(vlksetfm, 0),
    VLK_UNIT(vlksetfinte, 0),
    VLK_UNIT(vlktlsms, 0),
    VLK_UNIT(vlktlsm, 0),
    VLK_UNIT(vlktimeq, 0),
    VLK_UNIT(vlkform, 0),
    VLK_UNIT(vlkcondm, 0),
    VLK_UNIT(vlktypedm, 0),
    VLK_UNIT(vlkverifye, 0),
    VLK_UNIT(vlkhm, 0),
};
}  // namespace

VLK_LIBRARY(libvlkeval, 0, units)
