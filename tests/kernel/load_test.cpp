// Dynamic loading: compiled C and C++ modules linked into temporary shared
// objects, loaded, called through their symbols and loaded again; failing
// loads report their error and leave nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "call_checks.h"
#include "vlkcrt.h"

namespace {

LL_object sym(const char *name) { return vlk_test_symbol(name); }
LL_object call0(const char *name) { return LL_SFUNCALL(sym(name), 0); }

// A private TMPDIR, given without a final slash, for the whole process:
// loading is allowed once, as at the start of a program, and settles the
// temporary directory then. Removed at exit (the loads leave it empty).
const char *process_tmpdir()
{
    static char dir[] = "/tmp/vlk-load-test.XXXXXX";
    static bool made = false;
    if (!made) {
        if (!mkdtemp(dir)) return nullptr;
        made = true;
        setenv("TMPDIR", dir, 1);
        ll_allow_load();
        atexit([] { rmdir(dir); });
    }
    return dir;
}

class Load : public testing::Test {
protected:
    std::string tmpdir;
    void SetUp() override
    {
        const char *dir = process_tmpdir();
        ASSERT_TRUE(dir);
        tmpdir = dir;
        vlk_test_trap_errors();
        vlk_test_define("test.loadc-elaborating", vlk_test_recording_entry);
    }

    int entries_in_tmpdir()
    {
        int n = 0;
        DIR *d = opendir(tmpdir.c_str());
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
        return n;
    }
};

LL_object load(const char *id, const char *path, const char *elaboration, long cplusplusp = 0, LL_object options = 0,
               long sharedp = 0)
{
    return ll_load_module(sym(id), sharedp, path, elaboration, "", "", 0, options, cplusplusp);
}

LL_object load_c(const char *path) { return load("loadc", path, "llo_loadc_elaborate_loadc"); }
LL_object loadc_literals() { return *reinterpret_cast<LL_object *(*)()>(getgloba("loadc_literal_cell"))(); }

time_t mtime_of(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_mtime : -1;
}

// Copies the object at from to to, with the modification time mtime.
void place_object(const char *from, const std::string &to, time_t mtime)
{
    std::ofstream(to, std::ios::binary | std::ios::trunc) << std::ifstream(from, std::ios::binary).rdbuf();
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

// The module's record: registered under its name, at level standard, with the
// modification time of the object it was loaded from.
void expect_module_record(const char *name, time_t mtime, bool with_code)
{
    SCOPED_TRACE(name);
    LL_object r = ll_module_loaded_p(sym(name));
    ASSERT_NE(r, LL_object(0));
    EXPECT_EQ(ll_row_ref(r, 0), sym(name));
    EXPECT_EQ(ll_row_ref(r, 1), sym("standard"));
    // Code size: the distance between the markers of generated code, 0 for
    // a hand-written module.
    ASSERT_TRUE(ll_fixnump(ll_row_ref(r, 2)));
    if (with_code)
        EXPECT_GT(ll_obj2int(ll_row_ref(r, 2)), 0);
    else
        EXPECT_EQ(ll_row_ref(r, 2), ll_int2obj(0));
    EXPECT_EQ(ll_row_ref(r, 3), sym("compiled"));
    EXPECT_EQ(time_t(ll_row_ref(r, 6)), mtime);
}

bool root_registered(LL_object *cell)
{
    struct Search {
        LL_object *cell;
        bool found;
    } search = {cell, false};
    vlk_map_roots(
        [](LL_object *address, long, long, void *closure) {
            auto *s = static_cast<Search *>(closure);
            if (address == s->cell) s->found = true;
        },
        &search);
    return search.found;
}

TEST_F(Load, LoadsCAndCppModulesAndCallsTheirFunctions)
{
    load_c(LOAD_C_V1);
    EXPECT_EQ(call0("test.loadc-greet"), ll_int2obj(1));
    EXPECT_EQ(call0("test.loadc-only-in-first"), ll_int2obj(2));
    // The top-level form's call, with the module being loaded bound.
    EXPECT_TRUE(vlk_test_last_call_was({sym("loadc"), "elaborated"}));
    EXPECT_EQ(ll_symbol_value(sym("internal.currently-loading-module")), LL_object(0));
    EXPECT_EQ(current_binary_mtime, 0);
    expect_module_record("loadc", mtime_of(LOAD_C_V1), true);
    // Shrunk: the two entries the functions use, then only the symbols of the
    // six that served the elaboration (the string is dropped).
    LL_object kept = loadc_literals();
    ASSERT_EQ(ll_vector_length(kept), 7u);
    for (size_t i = 2; i < 7; i++) EXPECT_EQ(ll_object_clan(ll_row_ref(kept, i)), LL_CW_SYMBOL) << i;

    load("loadcpp", LOAD_CPP, "llo_loadcpp_elaborate_loadcpp", 1);
    EXPECT_EQ(LL_SFUNCALL(sym("test.loadcpp-digit-count"), 1, ll_int2obj(-12345)), ll_int2obj(6));
    expect_module_record("loadcpp", mtime_of(LOAD_CPP), false);
    EXPECT_EQ(entries_in_tmpdir(), 0);
}

// The module's object is changed in place between the two loads, as a
// rebuild changes it; each version has its own modification time.
TEST_F(Load, ReloadingRunsTheNewVersionAndKeepsTheOldFunctions)
{
    const std::string object = tmpdir + "-loadc.o";
    const time_t first_time = 1500000000, second_time = 1600000000;
    place_object(LOAD_C_V1, object, first_time);
    load_c(object.c_str());
    expect_module_record("loadc", first_time, true);
    LL_object first_record = ll_module_loaded_p(sym("loadc"));
    LL_object old_greet = ll_symbol_function(sym("test.loadc-greet"));
    auto cell_of = [] { return reinterpret_cast<LL_object *(*)()>(getgloba("loadc_literal_cell"))(); };
    LL_object *old_cell = cell_of();
    EXPECT_TRUE(root_registered(old_cell));
    // Once the first version's literals are given up, only a caller holds the
    // symbol it alone defined, as a calling module's literals would.
    vlk_test_keep(sym("test.loadc-only-in-first"));

    place_object(LOAD_C_V2, object, second_time);
    load_c(object.c_str());
    unlink(object.c_str());
    expect_module_record("loadc", second_time, true);
    EXPECT_NE(ll_module_loaded_p(sym("loadc")), first_record) << "the new record replaces the first";
    EXPECT_EQ(call0("test.loadc-greet"), ll_int2obj(2));
    EXPECT_EQ(LL_FUNCALL(old_greet, 0), ll_int2obj(1));
    EXPECT_EQ(call0("test.loadc-only-in-second"), ll_int2obj(3));
    EXPECT_EQ(call0("test.loadc-only-in-first"), ll_int2obj(2)) << "defined by the first load only";
    LL_object *new_cell = cell_of();
    EXPECT_NE(new_cell, old_cell);
    EXPECT_FALSE(root_registered(old_cell));
    EXPECT_TRUE(root_registered(new_cell));
    EXPECT_EQ(entries_in_tmpdir(), 0);
}

extern "C" LL_object refuse(LL_object, long, ...) { return ll_runtime_error("elaboration refused"); }

// The error reaches the module's catch of internal.*error-tag*: the load
// answers its value; the functions bound before it stay bound, but the module
// is neither registered nor shrunk.
TEST_F(Load, AnErrorDuringTheElaborationAbandonsTheModule)
{
    vlk_test_define("error", vlk_test_error_to_error_tag);
    vlk_test_define("test.loadc-elaborating", refuse);
    LL_object record = ll_module_loaded_p(sym("loadc"));  // of an earlier load, or ()
    EXPECT_STREQ(vlk_test_chars(load_c(LOAD_C_V1)), "elaboration refused");
    EXPECT_EQ(ll_module_loaded_p(sym("loadc")), record) << "not registered again";
    EXPECT_EQ(call0("test.loadc-greet"), ll_int2obj(1));
    EXPECT_EQ(ll_vector_length(loadc_literals()), 8u);
    EXPECT_EQ(ll_symbol_value(sym("internal.currently-loading-module")), LL_object(0));
    EXPECT_EQ(current_binary_mtime, 0);
    EXPECT_EQ(entries_in_tmpdir(), 0);
}

TEST_F(Load, TheLinkCommandAndItsTemporaryLieInsideTmpdir)
{
    FILE *trace = tmpfile();
    FILE *saved = vlktraceout;
    vlktraceout = trace;
    unsigned mask = ll_get_current_debug();
    ll_set_current_debug(mask | VLK_TRACE_DYNLOAD);
    load_c(LOAD_C_V1);
    ll_set_current_debug(mask);
    vlktraceout = saved;
    fflush(trace);
    rewind(trace);
    char text[4096] = {};
    EXPECT_GT(fread(text, 1, sizeof text - 1, trace), 0u);
    fclose(trace);
    std::string expected = "ll_load_module: sending vlk_command gcc -shared -o " + tmpdir + "/velk" +
                           std::to_string(getpid()) + ".";
    EXPECT_NE(std::string(text).find(expected), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("ll_check_in_module_root: "), std::string::npos);
    EXPECT_NE(std::string(text).find(" for module loadc"), std::string::npos);
}

// recall_external is defined by the kernel and by the module; store_external
// by the kernel only.
TEST_F(Load, GlobalSymbolsOfLoadedModulesComeFirst)
{
    using Recall = intptr_t (*)();
    using Store = intptr_t (*)(intptr_t);
    load_c(LOAD_C_V1);
    auto kernel_store = reinterpret_cast<Store>(getgloba("store_external"));
    ASSERT_NE(kernel_store, nullptr);
    kernel_store(5);
    EXPECT_EQ(recall_external(), 5) << "the executable's definition";
    auto module_recall = reinterpret_cast<Recall>(getgloba("recall_external"));
    ASSERT_NE(module_recall, nullptr);
    EXPECT_EQ(module_recall(), 42) << "the module's definition";
    EXPECT_EQ(getgloba("no_such_symbol_anywhere"), nullptr);
}

struct FailingLoad {
    const char *what;
    const char *path;
    const char *elaboration;
    long sharedp;
    const char *options;
    const char *message;
    const char *detail; // found in the last detail string
};

TEST_F(Load, FailingLoadsAreErrorsAndLeaveNoTemporaries)
{
    std::string not_object = tmpdir + "-not-an-object.o";
    std::ofstream(not_object) << "not an object\n";
    const FailingLoad cases[] = {
        {"missing object", "/nonexistent/velk/module.o", "llo_loadc_elaborate_loadc", 0, nullptr,
         "system command failed", "/nonexistent/velk/module.o"},
        {"not an object", not_object.c_str(), "llo_loadc_elaborate_loadc", 0, nullptr, "system command failed",
         "gcc -shared -o "},
        {"missing library", LOAD_C_V1, "llo_loadc_elaborate_loadc", 0, "-lvelk-no-such-library",
         "system command failed", "-lvelk-no-such-library"},
        {"missing elaboration", LOAD_C_V1, "llo_nothing_elaborate_nothing", 0, nullptr,
         "elaboration function not found", "llo_nothing_elaborate_nothing"},
        {"shared object missing", "/nonexistent/velk/lib.so.1.0", "f", 1, nullptr, "realpath", "/nonexistent"},
        {"not a shared object", not_object.c_str(), "f", 1, nullptr, "object loading has failed", "not-an-object"},
    };
    for (const FailingLoad &c : cases) {
        SCOPED_TRACE(c.what);
        LL_object options = 0;
        if (c.options) options = llv_make_vector(VLK_WORD_BYTES, ll_make_string_copying_c(c.options));
        vlk_test_last_call.argc = 0;
        bool caught = vlk_test_caught(vlk_test_error_tag(), [&] {
            load("test.failing", c.path, c.elaboration, 0, options, c.sharedp);
        });
        EXPECT_TRUE(caught);
        ASSERT_GE(vlk_test_last_call.argc, 3);
        EXPECT_STREQ(vlk_test_chars(vlk_test_last_call.args[0]), "ll_load_module");
        EXPECT_NE(std::string(vlk_test_chars(vlk_test_last_call.args[1])).find(c.message), std::string::npos)
            << vlk_test_chars(vlk_test_last_call.args[1]);
        std::string last = vlk_test_chars(vlk_test_last_call.args[vlk_test_last_call.argc - 1]);
        EXPECT_NE(last.find(c.detail), std::string::npos) << last;
        EXPECT_EQ(entries_in_tmpdir(), 0);
    }
    unlink(not_object.c_str());
    // The process runs on, and loads again.
    load_c(LOAD_C_V1);
    EXPECT_EQ(call0("test.loadc-greet"), ll_int2obj(1));
}

// The load tests allow loading for the rest of their process, so the refusal
// is checked in a fresh one, where nothing has allowed it.
TEST(LoadBeforeStart, IsRefusedDuringInitialization)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vlk_test_trap_errors();
            bool caught = vlk_test_caught(vlk_test_error_tag(), [] { load_c(LOAD_C_V1); });
            testing::AssertionResult refused =
                vlk_test_last_call_was({"ll_load_module", "cannot load modules during initialization", LOAD_C_V1});
            if (!caught || !refused) fprintf(stderr, "caught %d, %s\n", caught, refused.message());
            exit(caught && refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
