// Somewhere a walk shows a line of text, such as the label in which the folder search shows the
// folder it is at. Called from the walk's thread; an implementation over a window toolkit hands
// the text to the toolkit's thread.
#pragma once
#include "CString.h"

class ITextSink {
public:
    virtual ~ITextSink() = default;
    virtual void SetWindowText(const CString& text) = 0;
};
