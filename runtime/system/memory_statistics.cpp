// Module vlkgcinfos: the record types in which the memory-manager interface
// reports what it finds: internal.<memory-info> (the whole process),
// internal.<zone> (the sum of a set of memory morsels) and internal.<morsel>
// (one morsel). Sizes and lengths are in bytes; a morsel's address is a Velk
// integer, a big-int above the fixnum range.
#include "record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::records::constant_initfunction;
using vlk::records::define_record_type;
using vlk::records::RecordType;

VLK_LITERALS(flt(0.0), elab(sym("zero")), elab(sym("false")))

// The defaults other than (), 0 and t come from three functions without a
// symbol of their own; an argument count other than 0 is reported under the
// name of the record type they were written for.
struct largest_fixnum {
    static constexpr const char *name = "<zone>-lambda";
    static Word body() { return ll_int2obj(LL_FIXNUM_MAX); }
};
struct zero_float {
    static constexpr const char *name = "<zone>-lambda";
    static Word body() { return FLT(0.0); }
};
struct minus_one {
    static constexpr const char *name = "<morsel>-lambda";
    static Word body() { return ll_int2obj(-1); }
};

// The symbols of the three record types, their accessors and constructors.
Word kept_symbols;

enum Default { kZero, kFalse, kLargestFixnum, kZeroFloat, kMinusOne };

struct Field {
    const char *name;
    Default initial;
};

constexpr Field memory_info_fields[] = {
    {"number-user-gc", kZero},
    {"number-cons-gc", kZero},
    {"number-heap-gc", kZero},
    {"number-static-heap-gc", kZero},
    {"cons-free-space", kZero},
    {"heap-free-space", kZero},
    {"static-heap-free-space", kZero},
    {"code-free-space", kZero},
    {"cons-free-space-percent", kZero},
    {"heap-free-space-percent", kZero},
    {"static-heap-free-space-percent", kZero},
    {"code-free-space-percent", kZero},
    {"cons-size", kZero},
    {"heap-size", kZero},
    {"static-heap-size", kZero},
    {"code-size", kZero},
};

constexpr Field zone_fields[] = {
    {"nb-morsels", kZero},
    {"size", kZero},
    {"minimum-length", kLargestFixnum},
    {"maximum-length", kZero},
    {"potential-population", kZero},
    {"active-population", kZero},
    {"invalid-population", kZero},
    {"embryo-population", kZero},
    {"occupation-ratio", kZeroFloat},
    {"number-of-gc", kZero},
    {"duration-of-gc", kZero},
};

// life: 0 chunk of a size class, 1 loner, 2 root range, 3 page-bitmap
// directory; -1 until the morsel is filled in.
constexpr Field morsel_fields[] = {
    {"address", kFalse},
    {"size", kZero},
    {"minimum-length", kLargestFixnum},
    {"maximum-length", kZero},
    {"potential-population", kZero},
    {"active-population", kZero},
    {"invalid-population", kZero},
    {"embryo-population", kZero},
    {"occupation-ratio", kZeroFloat},
    {"life", kMinusOne},
};

constexpr long kMostFields = 16;

// The default functions, made once and shared by the record types.
struct Defaults {
    Word zero, nil, largest_fixnum, zero_float, minus_one;
    Word of(Default d) const
    {
        switch (d) {
        case kZero: return zero;
        case kFalse: return nil;
        case kLargestFixnum: return largest_fixnum;
        case kZeroFloat: return zero_float;
        default: return minus_one;
        }
    }
};

template <size_t N>
void define(const char *name, const char *accessor_prefix, const char *constructor, const Field (&fields)[N],
            const Defaults &defaults)
{
    static_assert(N <= kMostFields);
    const char *names[kMostFields];
    Word initfunctions[kMostFields];
    for (size_t i = 0; i < N; i++) {
        names[i] = fields[i].name;
        initfunctions[i] = defaults.of(fields[i].initial);
    }
    RecordType type = {name, accessor_prefix, constructor, names, long(N)};
    define_record_type(type, initfunctions, &kept_symbols);
}

template <class D> Word unnamed_function() { return vlk_elab_make_initialized_function(&entry<D>, 0, 0); }

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    Defaults defaults = {constant_initfunction(SYM("zero"), ll_int2obj(0)), constant_initfunction(SYM("false"), 0),
                         unnamed_function<largest_fixnum>(), unnamed_function<zero_float>(),
                         unnamed_function<minus_one>()};
    define("internal.<memory-info>", "internal.memory-info-", "internal.make-memory-info", memory_info_fields,
           defaults);
    define("internal.<zone>", "internal.zone-", "internal.make-zone", zone_fields, defaults);
    define("internal.<morsel>", "internal.morsel-", "internal.make-morsel", morsel_fields, defaults);
}

}  // namespace

VLK_MODULE(vlkgcinfos, "standard", top_level)
