#pragma once
// Arrays that the game window shares with the plot and the evaluator. They are
// single objects changed in place; access is checked and throws
// OutOfBoundsError; resizing keeps every element whose indexes exist before
// and after.

#include "Errors.h"

#include <vector>

template <class T>
class Array {
public:
    Array() = default;
    explicit Array(int count) { resize(count); }
    Array(std::initializer_list<T> values) : m_data(values) {}

    int size() const { return int(m_data.size()); }
    int lastIndex() const { return size() - 1; }
    bool isEmpty() const { return m_data.empty(); }

    T& at(int i)
    {
        check(i);
        return m_data[size_t(i)];
    }
    const T& at(int i) const
    {
        check(i);
        return m_data[size_t(i)];
    }
    T& operator[](int i) { return at(i); }
    const T& operator[](int i) const { return at(i); }
    T& operator()(int i) { return at(i); }
    const T& operator()(int i) const { return at(i); }

    // A negative count empties the array.
    void resize(int count) { m_data.resize(count > 0 ? size_t(count) : 0, T()); }
    void clear() { m_data.clear(); }
    void append(const T& value) { m_data.push_back(value); }
    void fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }

    // Copies the values of another array into this object, keeping its identity.
    void assign(const Array& other) { m_data = other.m_data; }

    const std::vector<T>& values() const { return m_data; }
    std::vector<T>& values() { return m_data; }
    auto begin() { return m_data.begin(); }
    auto end() { return m_data.end(); }
    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

    bool operator==(const Array& other) const = default;

private:
    void check(int i) const
    {
        if (i < 0 || i >= size())
            throw OutOfBoundsError();
    }

    std::vector<T> m_data;
};

// Rows by columns, stored row after row.
template <class T>
class Array2D {
public:
    Array2D() = default;
    Array2D(int rows, int columns) { resize(rows, columns); }

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    bool isEmpty() const { return m_rows == 0 || m_columns == 0; }

    T& at(int row, int column)
    {
        check(row, column);
        return m_data[index(row, column)];
    }
    const T& at(int row, int column) const
    {
        check(row, column);
        return m_data[index(row, column)];
    }
    T& operator()(int row, int column) { return at(row, column); }
    const T& operator()(int row, int column) const { return at(row, column); }

    // Keeps the elements whose row and column exist before and after.
    void resize(int rows, int columns)
    {
        rows = rows > 0 ? rows : 0;
        columns = columns > 0 ? columns : 0;
        if (rows == m_rows && columns == m_columns)
            return;
        if (columns == m_columns) {
            // Same row length: growing or shrinking the tail keeps the rest.
            m_data.resize(size_t(rows) * size_t(columns), T());
            m_rows = rows;
            return;
        }
        std::vector<T> data(size_t(rows) * size_t(columns), T());
        const int keepRows = std::min(rows, m_rows);
        const int keepColumns = std::min(columns, m_columns);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepColumns; ++c)
                data[size_t(r) * size_t(columns) + size_t(c)] = std::move(m_data[index(r, c)]);
        m_data = std::move(data);
        m_rows = rows;
        m_columns = columns;
    }
    void fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }
    void assign(const Array2D& other)
    {
        m_data = other.m_data;
        m_rows = other.m_rows;
        m_columns = other.m_columns;
    }

    // Unchecked row pointer for hot loops whose bounds were checked once.
    T* rowData(int row) { return m_data.data() + size_t(row) * size_t(m_columns); }
    const T* rowData(int row) const { return m_data.data() + size_t(row) * size_t(m_columns); }

    bool operator==(const Array2D& other) const = default;

private:
    size_t index(int row, int column) const { return size_t(row) * size_t(m_columns) + size_t(column); }
    void check(int row, int column) const
    {
        if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
            throw OutOfBoundsError();
    }

    std::vector<T> m_data;
    int m_rows = 0;
    int m_columns = 0;
};
