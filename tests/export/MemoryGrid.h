// In-memory grid and label for tests of the walks: they keep what the walks give them, and may
// be read from another thread while a walk runs.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "GridControl.h"
#include "TextSink.h"

class CMemoryGrid : public IGridControl {
public:
    explicit CMemoryGrid(int columns) : m_columns(columns) {}

    int GetColumnCount() const override { return m_columns; }
    int GetRowCount() const override {
        std::lock_guard<std::mutex> guard(m_lock);
        return int(m_rows.size());
    }
    std::vector<CString> GetColumnTexts(int column) const override {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<CString> texts;
        for (const CGridRow& row : m_rows) {
            texts.push_back(column < row.GetCellCount() ? GetCellValueText(row.GetCell(column)) : CString());
        }
        return texts;
    }
    void AppendRow(const CGridRow& row) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_rows.push_back(row);
        }
        if (onAppend) onAppend();
    }

    std::vector<CGridRow> Rows() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_rows;
    }

    std::function<void()> onAppend;  // called after each append, on the walk's thread

private:
    int m_columns;
    mutable std::mutex m_lock;
    std::vector<CGridRow> m_rows;
};

class CMemoryTextSink : public ITextSink {
public:
    void SetWindowText(const CString& text) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_texts.push_back(text);
        }
        if (onText) onText(text);
    }
    std::vector<CString> Texts() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_texts;
    }

    std::function<void(const CString&)> onText;  // called after each text, on the walk's thread

private:
    mutable std::mutex m_lock;
    std::vector<CString> m_texts;
};
