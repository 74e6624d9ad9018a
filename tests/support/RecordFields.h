/*
 * Counts the fields of an aggregate at compile time by trying brace initialization with one more
 * placeholder at each step. The branch picked by that count then binds the fields by reference
 * with a structured binding and hands each one to a visitor together with its position.
 * operationFields builds on forEachField: it looks only at fields whose type is a std::function
 * and notes which of them hold no target. Everything except the visitor calls and the vector of
 * empty positions is settled at compile time, so a record that cannot be counted or bound fails to
 * compile rather than at run time.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// The fields of an aggregate record, one after another, without naming them:
// for tests that must cover every field of records that grow (every
// operation of every live service, say). Records of up to 40 fields without
// base classes; a field that is itself an aggregate counts as one.
namespace quorin::testing {

namespace detail {

// Converts to any field type, so that `Record{AnyField{}, ...}` tells how many
// fields a record has.
struct AnyField {
    // Declared only, never defined: it appears only inside a requires-expression, which is not
    // evaluated, so no definition is needed. Being a template, it converts to whatever each
    // field's type is, a nested aggregate included, which it then initializes as a whole instead
    // of through brace elision.
    template<typename T>
    operator T() const;
};

// Adds one placeholder per step for as long as the brace initialization still compiles, and
// returns the number that last did. For struct { int a; double b; }, Record{AnyField{}} compiles,
// and so does Record{AnyField{}, AnyField{}}. Three placeholders are too many initializers, so the
// result is 2. A record with no fields fails at the first try and gives 0.
template<typename Record, typename... Fields>
constexpr std::size_t fieldCount()
{
    // A requires-expression only asks whether the initialization is well formed. An ill-formed one
    // yields false here instead of a compile error, and that is what ends the recursion.
    if constexpr (requires { Record{Fields{}..., AnyField{}}; })
        return fieldCount<Record, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

} // namespace detail

// remove_cvref_t lets a record that arrives as const still be counted. operationFields passes one,
// and Record is then deduced as a const type.
template<typename Record>
inline constexpr std::size_t fieldCount = detail::fieldCount<std::remove_cvref_t<Record>>();

// Calls visit(field, index) for each field of `record`, in declaration order.
template<typename Record, typename Visit>
void forEachField(Record &record, Visit &&visit)
{
    constexpr std::size_t count = fieldCount<Record>;
    // Beyond 40 fields no branch below would match, and the record would go unvisited without any
    // error. This turns that case into a compile error. Adding a branch means raising this limit
    // as well.
    static_assert(count <= 40, "forEachField takes records of up to 40 fields");
    // The comma fold calls visit strictly left to right, so index rises in declaration order: 0
    // for the first field and count - 1 for the last.
    const auto each = [&](auto &...fields) {
        std::size_t index = 0;
        (visit(fields, index++), ...);
    };

    // if constexpr instantiates only the matching branch. A structured binding with the wrong
    // number of names is ill-formed, so a plain if would not compile. A count of 0 matches no
    // branch, and visit is never called.
    if constexpr (count == 1) {
        // auto & binds the names to the record's own fields, so visit can change them unless the
        // record is const. A structured binding needs every non-static data member to be
        // accessible and declared directly in the record, which the rule of no base classes keeps.
        auto &[f1] = record;
        // For a record with one field, visit is called once with index 0.
        each(f1);
    } else if constexpr (count == 2) {
        // Each branch from here on repeats the same pattern with one more name. The number of
        // names must equal the field count exactly.
        auto &[f1, f2] = record;
        each(f1, f2);
    } else if constexpr (count == 3) {
        auto &[f1, f2, f3] = record;
        each(f1, f2, f3);
    } else if constexpr (count == 4) {
        auto &[f1, f2, f3, f4] = record;
        each(f1, f2, f3, f4);
    } else if constexpr (count == 5) {
        auto &[f1, f2, f3, f4, f5] = record;
        each(f1, f2, f3, f4, f5);
    } else if constexpr (count == 6) {
        auto &[f1, f2, f3, f4, f5, f6] = record;
        each(f1, f2, f3, f4, f5, f6);
    } else if constexpr (count == 7) {
        auto &[f1, f2, f3, f4, f5, f6, f7] = record;
        each(f1, f2, f3, f4, f5, f6, f7);
    } else if constexpr (count == 8) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8);
    } else if constexpr (count == 9) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9);
    } else if constexpr (count == 10) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10);
    } else if constexpr (count == 11) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11);
    } else if constexpr (count == 12) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12);
    } else if constexpr (count == 13) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13);
    } else if constexpr (count == 14) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14);
    } else if constexpr (count == 15) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15);
    } else if constexpr (count == 16) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16);
    } else if constexpr (count == 17) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17);
    } else if constexpr (count == 18) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18);
    } else if constexpr (count == 19) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19);
    } else if constexpr (count == 20) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20);
    } else if constexpr (count == 21) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21);
    } else if constexpr (count == 22) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22] =
            record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22);
    } else if constexpr (count == 23) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22,
               f23] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23);
    } else if constexpr (count == 24) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24);
    } else if constexpr (count == 25) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25);
    } else if constexpr (count == 26) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26);
    } else if constexpr (count == 27) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27);
    } else if constexpr (count == 28) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28);
    } else if constexpr (count == 29) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29);
    } else if constexpr (count == 30) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30);
    } else if constexpr (count == 31) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31);
    } else if constexpr (count == 32) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32);
    } else if constexpr (count == 33) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33);
    } else if constexpr (count == 34) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34);
    } else if constexpr (count == 35) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35);
    } else if constexpr (count == 36) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36);
    } else if constexpr (count == 37) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37);
    } else if constexpr (count == 38) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38);
    } else if constexpr (count == 39) {
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39);
    } else if constexpr (count == 40) {
        // The last branch: its count must match the limit in the static_assert above, so the two
        // change together.
        auto &[f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
               f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40] = record;
        each(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23,
             f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40);
    }
}

namespace detail {

// True only for exactly a std::function after cv and reference removal. Function pointers and
// other callable types stored in a record are not counted as operations.
template<typename T>
constexpr bool isOperation = false;
// Partial specialization that matches every signature, so std::function<void(int)> and
// std::function<QString()> both count.
template<typename Signature>
constexpr bool isOperation<std::function<Signature>> = true;

} // namespace detail

// The operations (std::function fields) of a service record: how many it has,
// and the positions of those left empty.
struct OperationFields {
    // Number of std::function fields in the record. Fields of other types are not counted.
    std::size_t count = 0;
    // Positions among all fields, not among operations only. For { std::string name;
    // std::function<void()> open; std::function<int()> close; } with close left empty, count is 2
    // and empty holds {2}.
    std::vector<std::size_t> empty;
};

// Takes the record by const reference, so its fields reach the visitor as const and are only read.
template<typename Record>
OperationFields operationFields(const Record &record)
{
    OperationFields found;
    forEachField(record, [&](const auto &field, std::size_t index) {
        // Decided per field type at compile time inside the generic lambda. As a result, !field is
        // instantiated only for std::function fields, and types without a bool test never reach
        // it.
        if constexpr (detail::isOperation<std::remove_cvref_t<decltype(field)>>) {
            ++found.count;
            // A std::function converts to false when it holds no target, for example when it was
            // default-constructed or assigned nullptr.
            if (!field)
                found.empty.push_back(index);
        }
    });
    // Positions in empty come out ascending, because fields are visited in declaration order.
    return found;
}

} // namespace quorin::testing
