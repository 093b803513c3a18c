// Dynamic loading: linking a module's object file into a temporary shared
// object, opening it, calling its elaboration function, and the roots and C
// symbols of the loaded modules.
#include "vlk/load.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "vlk/calls.h"
#include "vlk/files.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/modules.h"
#include "vlk/roots.h"
#include "vlk/signals.h"
#include "vlk/stack.h"
#include "vlk/state.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

extern "C" {
long current_binary_mtime;
}

namespace {

// Velk values of the loader, registered as roots by ll_init_load.
struct LoadRoots {
    LL_object loading_symbol; // internal.currently-loading-module: the module being loaded, or ()
    LL_object handle_slots;   // module id -> fixnum index into handles
    LL_object tickets;        // module id -> root ticket (fixnum) or list of tickets
};
LoadRoots roots;

bool loading_allowed;
char *temporary_directory; // TMPDIR or /tmp, ending with "/"
void *self_handle;
long temporary_counter;

// Shared-object handles, in the order their module ids were first loaded; a
// slot is null while its module has no open object.
void **handles;
long handle_count, handle_capacity;

// The temporaries of the load under way: a private directory and the shared
// object inside it. Both null outside loads.
char *temp_dir;
char *temp_file;

char *copy_text(const char *a, const char *b = "", const char *c = "")
{
    size_t n = strlen(a) + strlen(b) + strlen(c) + 1;
    char *s = static_cast<char *>(malloc(n));
    if (!s) vlk_fatal("out of memory in the loader");
    snprintf(s, n, "%s%s%s", a, b, c);
    return s;
}

// A line on the trace output under the "dynload" trace bit.
#define trace(format, ...) \
    ((ll_get_current_debug() & VLK_TRACE_DYNLOAD) ? vlktraceprintf(format "\n", __VA_ARGS__) : 0)

// A module id's name for traces: a symbol's name or a string's characters.
int module_name_length(LL_object id)
{
    if (!ll_rowp(id)) return 0;
    if (ll_row_clan_word(id) == LL_CW_SYMBOL) return int(ll_symbol_name_length(id));
    return ll_row_clan_word(id) == LL_CW_STRING ? int(ll_string_length(id)) : 0;
}
const char *module_name_chars(LL_object id)
{
    if (module_name_length(id) == 0) return "";
    return ll_row_clan_word(id) == LL_CW_SYMBOL ? ll_symbol_name_chars(id) : ll_string_chars(id);
}

// Deletes the temporaries of the load under way; answers the errno of a
// deletion that failed (a missing file is skipped) and its name in *failed.
int remove_temporaries(char **failed)
{
    int error = 0;
    if (temp_file) {
        if (unlink(temp_file) != 0 && errno != ENOENT) {
            error = errno;
            *failed = temp_file;
            temp_file = nullptr;
        } else {
            free(temp_file);
            temp_file = nullptr;
        }
    }
    if (temp_dir && !error) {
        if (rmdir(temp_dir) != 0 && errno != ENOENT) {
            error = errno;
            *failed = temp_dir;
        } else {
            free(temp_dir);
        }
        temp_dir = nullptr;
    }
    return error;
}

// `error` with the caller "ll_load_module", the message and up to three
// details, after the temporaries are deleted; a failing deletion is the error.
LL_object load_error(const char *message, const char *d1, const char *d2 = nullptr, const char *d3 = nullptr)
{
    LL_object args[5];
    long n = 0;
    args[n++] = ll_make_string_copying_c("ll_load_module");
    args[n++] = ll_make_string_copying_c(message);
    const char *details[] = {d1, d2, d3};
    for (const char *d : details)
        if (d) args[n++] = ll_make_string_copying_c(d);
    char *failed = nullptr;
    if (int e = remove_temporaries(&failed)) {
        n = 2;
        args[1] = ll_make_string_copying_c(vlk_strerror("unlink", e));
        args[n++] = ll_make_string_copying_c(failed);
        free(failed);
    }
    return ll_array_apply(ll_symbol_function(vlkcrtbss[VLK_BSS_ERROR]), n, args);
}

// Makes the private directory and names the shared object inside it:
// velk<pid><counter>.so. Answers the errno of mkdtemp, 0 on success.
int make_temporary()
{
    char pid[32], name[64];
    snprintf(pid, sizeof pid, "%ld", long(getpid()));
    temp_dir = copy_text(temporary_directory, "velk", pid);
    char *template_path = copy_text(temp_dir, ".XXXXXX");
    free(temp_dir);
    temp_dir = template_path;
    if (!mkdtemp(temp_dir)) return errno;
    snprintf(name, sizeof name, "/velk%s%ld.so", pid, ++temporary_counter);
    temp_file = copy_text(temp_dir, name);
    return 0;
}

// The link command as an argument vector, every string of the two vectors
// split at blanks. The vector and its strings are one malloc'ed block.
char **link_arguments(long cplusplusp, const char *object_path, LL_object externals, LL_object options)
{
    size_t count = 6, bytes = strlen(object_path) + 3; // 5 fixed arguments and the final null
    const LL_object vectors[] = {externals, options};
    for (LL_object v : vectors)
        for (size_t i = 0; v && i < ll_vector_length(v); i++) {
            LL_object s = ll_row_ref(v, i);
            count += ll_string_length(s) / 2 + 1;
            bytes += ll_string_length(s) + 1;
        }
    char **argv = static_cast<char **>(malloc(count * sizeof(char *) + bytes));
    if (!argv) vlk_fatal("out of memory in the loader");
    char *text = reinterpret_cast<char *>(argv + count);
    size_t n = 0;
    argv[n++] = const_cast<char *>(cplusplusp ? "g++" : "gcc");
    argv[n++] = const_cast<char *>("-shared");
    argv[n++] = const_cast<char *>("-o");
    argv[n++] = temp_file;
    // A path that begins with "-" would read as an option.
    argv[n++] = text;
    text += sprintf(text, "%s%s", object_path[0] == '-' ? "./" : "", object_path) + 1;
    for (LL_object v : vectors)
        for (size_t i = 0; v && i < ll_vector_length(v); i++) {
            LL_object s = ll_row_ref(v, i);
            memcpy(text, ll_string_chars(s), ll_string_length(s) + 1);
            for (char *word = strtok(text, " \t"); word; word = strtok(nullptr, " \t")) argv[n++] = word;
            text += ll_string_length(s) + 1;
        }
    argv[n] = nullptr;
    return argv;
}

// The argument vector as one line, for traces and errors (malloc'ed).
char *command_line(char **argv)
{
    size_t n = 1;
    for (char **a = argv; *a; a++) n += strlen(*a) + 1;
    char *line = static_cast<char *>(malloc(n));
    if (!line) vlk_fatal("out of memory in the loader");
    line[0] = 0;
    for (char **a = argv; *a; a++) {
        strcat(line, *a);
        strcat(line, " ");
    }
    return line;
}

// Links the object into the temporary shared object; 0, or the load error.
bool link_object(long cplusplusp, const char *object_path, LL_object externals, LL_object options,
                 LL_object *error)
{
    if (int e = make_temporary()) {
        char *dir = copy_text(temp_dir);
        free(temp_dir);
        temp_dir = nullptr;
        *error = load_error(vlk_strerror("mkdtemp", e), dir);
        return false;
    }
    char **argv = link_arguments(cplusplusp, object_path, externals, options);
    char *line = command_line(argv);
    trace("ll_load_module: sending vlk_command %s", line);
    int status = vlk_run_command(argv);
    free(argv);
    if (status != 0) {
        LL_object message = ll_make_string_copying_c(line);
        free(line);
        *error = load_error("system command failed", ll_string_chars(message));
        return false;
    }
    free(line);
    return true;
}

long handle_slot(LL_object module_id)
{
    LL_object slot = ll_get_boot_hash(module_id, roots.handle_slots, 0);
    return slot ? long(ll_obj2int(slot)) : -1;
}

void record_handle(LL_object module_id, long slot, void *handle)
{
    if (slot < 0) {
        if (handle_count == handle_capacity) {
            handle_capacity = handle_capacity ? 2 * handle_capacity : 16;
            handles = static_cast<void **>(realloc(handles, handle_capacity * sizeof(void *)));
            if (!handles) vlk_fatal("out of memory in the loader");
        }
        slot = handle_count++;
        ll_put_boot_hash(module_id, roots.handle_slots, ll_int2obj(slot));
    }
    handles[slot] = handle;
}

// Calls the elaboration function with internal.currently-loading-module bound
// to the module and the object's modification time as current_binary_mtime,
// both restored on every exit.
LL_object elaborate(LL_object module_id, LL_elaboration_function function, const char *object_path)
{
    const long saved_mtime = current_binary_mtime;
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) {
        current_binary_mtime = saved_mtime;
        ll_continue_unwinding();
    }
    ll_push_protect_frame(buffer);
    ll_push_dynamic_binding(roots.loading_symbol, module_id);
    current_binary_mtime = vlk_file_mtime(object_path);
    LL_object result = function(0, 0);
    ll_pop_dynamic_binding();
    ll_pop_protect_frame(buffer);
    current_binary_mtime = saved_mtime;
    return result;
}

}  // namespace

extern "C" {

void ll_init_load(void)
{
    ll_check_in_roots(&roots.loading_symbol, sizeof roots / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    roots.loading_symbol = vlk_string2symbol("internal.currently-loading-module");
    ll_row_set(roots.loading_symbol, VLK_SYM_VALUE, 0);
    loading_allowed = false;
}

void ll_allow_load(void)
{
    roots.handle_slots = ll_make_boot_hash_table();
    roots.tickets = ll_make_boot_hash_table();
    free(temporary_directory);
    const char *dir = getenv("TMPDIR");
    if (!dir) dir = "/tmp";
    size_t n = strlen(dir);
    temporary_directory = copy_text(dir, n == 0 || dir[n - 1] != '/' ? "/" : "");
    self_handle = dlopen(nullptr, RTLD_NOW);
    loading_allowed = true;
}

LL_object ll_load_module(LL_object module_id, long sharedp, const char *object_path, const char *elaboration_name,
                         const char *, const char *, LL_object externals, LL_object options, long cplusplusp)
{
    if (!loading_allowed) return load_error("cannot load modules during initialization", object_path);
    char resolved[PATH_MAX];
    const char *to_open;
    LL_object error;
    if (!sharedp) {
        if (!link_object(cplusplusp, object_path, externals, options, &error)) return error;
        to_open = temp_file;
    } else {
        resolved[0] = 0;
        if (!realpath(object_path, resolved)) {
            int e = errno;
            return load_error(vlk_strerror("realpath", e), resolved[0] ? resolved : object_path);
        }
        to_open = resolved;
    }
    long slot = handle_slot(module_id);
    if (slot >= 0 && handles[slot]) {
        trace("ll_load_module: previous module handle is %p", handles[slot]);
        void *previous = handles[slot];
        handles[slot] = nullptr;
        if (dlclose(previous) != 0) return load_error("object unloading has failed", object_path, dlerror());
    }
    // Never unmapped: functions of this object may outlive a reload.
    void *handle = dlopen(to_open, RTLD_NOW | RTLD_NODELETE);
    if (!handle) return load_error("object loading has failed", object_path, dlerror());
    trace("ll_load_module: module handle is %p", handle);
    record_handle(module_id, slot, handle);
    dlerror();
    void *function = dlsym(handle, elaboration_name);
    if (!function) {
        const char *why = dlerror();
        return load_error("elaboration function not found", object_path, elaboration_name, why ? why : "");
    }
    trace("ll_load_module: elaboration function address is %p", function);
    trace("ll_load_module: address of function %s is %p", elaboration_name, function);
    char *failed = nullptr;
    if (int e = remove_temporaries(&failed)) {
        LL_object name = ll_make_string_copying_c(failed);
        free(failed);
        return load_error(vlk_strerror("unlink", e), ll_string_chars(name));
    }
    ll_check_out_module_roots(module_id);
    return elaborate(module_id, reinterpret_cast<LL_elaboration_function>(function), object_path);
}

long ll_check_in_module_root(LL_object *address)
{
    long ticket = ll_check_in_roots(address, 1, VLK_SEG_PRIVATE_BSS);
    LL_object module_id = roots.loading_symbol ? ll_symbol_value(roots.loading_symbol) : 0;
    if (module_id && roots.tickets) {
        trace("ll_check_in_module_root: %ld for module %.*s", ticket, module_name_length(module_id),
              module_name_chars(module_id));
        LL_object held = ll_get_boot_hash(module_id, roots.tickets, 0);
        LL_object entry = ll_int2obj(ticket);
        if (held) entry = ll_make_cons(entry, ll_fixnump(held) ? ll_make_cons(held, 0) : held);
        ll_put_boot_hash(module_id, roots.tickets, entry);
    }
    return ticket;
}

void ll_check_out_module_roots(LL_object module_id)
{
    if (!roots.tickets) return;
    LL_object held = ll_get_boot_hash(module_id, roots.tickets, 0);
    if (!held) return;
    if (ll_fixnump(held)) held = ll_make_cons(held, 0);
    for (; held; held = ll_cdr(held)) {
        long ticket = long(ll_obj2int(ll_car(held)));
        trace("ll_check_out_module_root: %ld for module %.*s", ticket, module_name_length(module_id),
              module_name_chars(module_id));
        ll_check_out_roots(ticket);
    }
    ll_put_boot_hash(module_id, roots.tickets, 0);
}

void *getgloba(const char *name)
{
    for (long i = 0; i < handle_count; i++)
        if (handles[i])
            if (void *address = dlsym(handles[i], name)) return address;
    return self_handle ? dlsym(self_handle, name) : nullptr;
}

long has_getglobal_p(void) { return 1; }
long ll_not_loadable_p(void) { return 0; }
void ll_terminate_load(void) {}

const char *vlk_obj_extension(void) { return ".o"; }
const char *vlk_executable_extension(void) { return ""; }
const char *vlk_library_obj_extension(void) { return ".so.1.0"; }

}  // extern "C"
