// Failures the real library cannot be made to show on demand, played by scripted objects: an
// import whose first format reports a full store, and a folder whose store yields no stamp tag.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "TargetFolderContext.h"

namespace {
// An automation object that answers each dispatch identifier with a scripted function.
class Scripted : public CDispatchObject {
public:
    using Answer = std::function<HRESULT(DISPPARAMS*, VARIANT*, EXCEPINFO*)>;
    std::map<DISPID, Answer> answers;
    std::vector<DISPID> calls;

    HRESULT Invoke(DISPID id, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT*) override {
        calls.push_back(id);
        auto it = answers.find(id);
        return it == answers.end() ? S_OK : it->second(params, result, info);
    }
    static Answer Returns(VARIANT value) {
        return [value](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            if (result) *result = value;
            return S_OK;
        };
    }
    static Answer ReturnsObject(IDispatch* object) { return Returns(MakeVariantDispatch(object)); }
};

// A folder whose items collection hands out `item`.
COleDispatchDriver FolderWithItem(Scripted* item, int32_t itemCount) {
    auto* items = new Scripted;
    items->answers[4] = Scripted::ReturnsObject(item);    // AddItem
    items->answers[1] = Scripted::Returns(MakeVariantI4(itemCount));
    auto* folder = new Scripted;
    folder->answers[17] = Scripted::ReturnsObject(items);  // Items
    items->Release();
    return COleDispatchDriver(folder);
}
}  // namespace

TEST(TargetFolderScriptedTest, FullStoreAtTheFirstFormatFailsTheImport) {
    auto* item = new Scripted;
    item->answers[71] = [](DISPPARAMS* params, VARIANT*, EXCEPINFO* info) {
        // Arguments come last first: rgvarg[0] is the format.
        if (params->rgvarg[0].lVal == 9)
            return RaiseDispatchException(info, E_FAIL, u"ImportFile: MAPI_E_STORE_FULL (0x8004060C)", u"");
        return S_OK;
    };
    item->answers[30] = Scripted::Returns(MakeVariantText(u"IPM.Note"));
    CTargetFolderContext context;
    context.m_TargetFolder = FolderWithItem(item, 0);
    CString error;
    EXPECT_FALSE(context.ImportMsgFile(u"/in/a.msg", CString(), error));
    EXPECT_EQ(error, CString(u"ImportFile: MAPI_E_STORE_FULL (0x8004060C)"));
    EXPECT_EQ(item->calls, (std::vector<DISPID>{71, 71, 30, 56, 6}));  // both formats, flag, save
    item->Release();
}

TEST(TargetFolderScriptedTest, PreScanWithoutAStampTagReadsNothing) {
    auto* item = new Scripted;
    item->answers[2] = Scripted::Returns(MakeVariantI4(0));  // no tag for the stamp
    CTargetFolderContext context;
    context.m_nMajorVersion = 16;
    context.m_TargetFolder = FolderWithItem(item, 3);
    context.PreScanTargetFolder(NULL_HWND);
    EXPECT_TRUE(context.m_Items.IsEmpty());
    EXPECT_EQ(item->calls, (std::vector<DISPID>{2, 55}));  // asked, then the probe deleted unsaved
    EXPECT_EQ(context.m_DuplicateChecker.GetCachedKeyCount(), 0);
    context.SetRootFolder(COleDispatchDriver());
    item->Release();
}
