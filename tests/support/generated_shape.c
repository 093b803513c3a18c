/* Compiled as C, the way generated modules are: the generated-code header must
 * be valid C, and its inline object test must agree with the kernel's. */
#include "llincludes.h"

int vlk_test_c_rowp(LL_object x) { return LLO_PRED_ARRAYP(x); }
