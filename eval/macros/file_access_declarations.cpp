// Module vlkfilem: the access-mode primitives of POSIX access tests and the
// macro internal.checking-posix-errors, which turns the failure of the last
// system call into a file error.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("prog1"), sym("progn"), sym("let"), sym("when"), sym("list"), sym("internal.posix-error"),
             sym("internal.signal-posix-file-error"), elab(sym("walk.make-primitive")),
             elab(sym("internal.access-r")), elab(sym("internal.access-w")), elab(sym("internal.access-x")),
             elab(sym("internal.access-f")), elab(str("VLK_R_OK")), elab(str("VLK_W_OK")), elab(str("VLK_X_OK")),
             elab(str("VLK_F_OK")))

// (prog1 (progn . BODY)
//        (let ((ERR (internal.posix-error)))
//          (when ERR (internal.signal-posix-file-error CALLER ERR FILE (list . ARGS)))))
VLK_ENTRY(checking_posix_errors, "internal.checking-posix-errors", Word caller, Word file, Word args, Rest body)
{
    Word err = fresh("_syserr_");
    Word signal = list(SYM("internal.signal-posix-file-error"), caller, err, file, cons(SYM("list"), args));
    Word test = list(SYM("let"), list(list(err, list(SYM("internal.posix-error")))), list(SYM("when"), err, signal));
    return list(SYM("prog1"), cons(SYM("progn"), list_of(body)), test);
}

void top_level()
{
    const Word modes[][2] = {
        {SYM("internal.access-r"), STR("VLK_R_OK")},
        {SYM("internal.access-w"), STR("VLK_W_OK")},
        {SYM("internal.access-x"), STR("VLK_X_OK")},
        {SYM("internal.access-f"), STR("VLK_F_OK")},
    };
    for (const auto &mode : modes) call(SYM("walk.make-primitive"), mode[0], ll_int2obj(0), mode[1], Word(0), ll_t());
    define_macro("internal.checking-posix-errors", &entry<checking_posix_errors>);
}

}  // namespace

VLK_MODULE(vlkfilem, "standard", top_level)
