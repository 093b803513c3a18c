// Module vlkrune: the top level of the interactive programs (ivelk, and vrt
// over the run-time library alone), elaborated at every start after the heap
// image is built or restored. It reads the run flags, switches debug mode on
// when "debug" is given, runs initialize-velk with the flags and then the
// loop: the evaluator library's eval-loop when it is defined, else the
// run-time library's read-eval-print. Either evaluates through whatever eval
// is installed.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("system.configuration-flag"), sym("debug"), sym("initialize-velk"), sym("eval-loop"),
             sym("read-eval-print"), sym("internal.eval-function"), sym("internal.exit-read-eval-print"),
             str("silent"), str("no-init-file"), str("init-file"), str("prompt"), str("result-prompt"),
             str("welcome-message"), str("debug"), str("form-input-mode"), str("? "), str("= "), str(""),
             kw("handle-signals-p"), kw("silentp"), kw("no-init-file-p"), kw("init-file"), kw("welcome-message"),
             kw("form-input-mode-p"))

Word flag(Word name) { return call(SYM("system.configuration-flag"), name); }

// The loop, with the prompts ("" and "" when silent, which also drops
// eval-loop's leaving hint).
void run_loop(Word silent, Word prompt, Word result_prompt)
{
    if (silent) prompt = result_prompt = STR("");
    if (fbound(SYM("eval-loop"))) {
        call(SYM("eval-loop"), prompt, result_prompt, Word(0), silent);
        return;
    }
    call(SYM("read-eval-print"), call(SYM("internal.eval-function")), prompt,
         ll_make_cons(SYM("internal.exit-read-eval-print"), 0), result_prompt);
}

void top_level()
{
    Word silent = flag(STR("silent")), no_init_file = flag(STR("no-init-file")), init_file = flag(STR("init-file"));
    Word prompt = flag(STR("prompt")), result_prompt = flag(STR("result-prompt"));
    Word welcome = flag(STR("welcome-message")), debug = flag(STR("debug"));
    Word form_input_mode = flag(STR("form-input-mode"));
    if (debug) call(SYM("debug"), ll_t());
    call(SYM("initialize-velk"), KEY("handle-signals-p"), ll_t(), KEY("silentp"), silent, KEY("no-init-file-p"),
         no_init_file, KEY("init-file"), init_file, KEY("welcome-message"), welcome, KEY("form-input-mode-p"),
         form_input_mode);
    run_loop(silent, prompt ? prompt : STR("? "), result_prompt ? result_prompt : STR("= "));
}

}  // namespace

VLK_MODULE(vlkrune, "standard", top_level)
