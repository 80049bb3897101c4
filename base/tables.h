// tables.h - fixed-size tables indexed from 1, first index fastest in memory.
//
// The program's tables are static and sized at build time; they are read and
// written as T(i, j) with 1-based subscripts, exactly as the routines are
// written down, and handed to the solver as a column-major array (data()).
#pragma once

#include <cassert>
#include <cstddef>

namespace dz {

// A table made with Unfilled{} is left as its storage comes, for a table
// every element of which is written before it is read; any other starts
// zeroed.
struct Unfilled {};

template <class T, int N>
struct Vec {
    T a[N];
    constexpr Vec() noexcept : a{} {}
    explicit Vec(Unfilled) noexcept {}
    constexpr T& operator()(int i) noexcept {
        assert(i >= 1 && i <= N && "Vec subscript out of bounds");
        return a[i - 1];
    }
    constexpr const T& operator()(int i) const noexcept {
        assert(i >= 1 && i <= N && "Vec subscript out of bounds");
        return a[i - 1];
    }
    constexpr T* data() noexcept { return a; }
    constexpr const T* data() const noexcept { return a; }
    static constexpr int size() noexcept { return N; }
};

template <class T, int N1, int N2>
struct Table {
    T a[N1 * N2];  // element (i, j) at (j - 1) * N1 + (i - 1)
    constexpr Table() noexcept : a{} {}
    explicit Table(Unfilled) noexcept {}
    constexpr T& operator()(int i, int j) noexcept {
        assert(i >= 1 && i <= N1 && j >= 1 && j <= N2 && "Table subscript out of bounds");
        return a[(j - 1) * N1 + (i - 1)];
    }
    constexpr const T& operator()(int i, int j) const noexcept {
        assert(i >= 1 && i <= N1 && j >= 1 && j <= N2 && "Table subscript out of bounds");
        return a[(j - 1) * N1 + (i - 1)];
    }
    constexpr T* data() noexcept { return a; }
    constexpr const T* data() const noexcept { return a; }
    static constexpr int rows() noexcept { return N1; }
    static constexpr int cols() noexcept { return N2; }
};

}  // namespace dz
