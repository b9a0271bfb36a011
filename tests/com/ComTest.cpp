#include <gtest/gtest.h>

#include "ComRuntime.h"
#include "OleDispatchDriver.h"

namespace {
// Records the last call and answers by dispid: 1 returns a text, 2 raises a dispatch failure,
// 3 fails with a plain status, 4 returns a new object.
class Probe : public CDispatchObject {
public:
    static inline int alive = 0;
    Probe() { ++alive; }
    ~Probe() override { --alive; }

    HRESULT Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT*) override {
        lastFlags = flags;
        args.clear();
        for (UINT i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);  // back to natural order
        namedPut = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        switch (dispid) {
        case 1: if (result) *result = MakeVariantText(u"answer"); return S_OK;
        case 2: return RaiseDispatchException(info, E_FAIL, u"the store is gone", u"Probe");
        case 3: return E_OUTOFMEMORY;
        case 4: {
            auto* child = new Probe;
            if (result) *result = MakeVariantDispatch(child);
            child->Release();
            return S_OK;
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    WORD lastFlags = 0;
    std::vector<VARIANT> args;
    bool namedPut = false;
};
}  // namespace

TEST(VariantTest, CopiesAreDeepAndClearFreesEverything) {
    VARIANT text = MakeVariantText(u"abc");
    VARIANT copy = text;
    ASSERT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
    VARIANT rows = MakeVariantArray({MakeVariantI4(1), MakeVariantBytes({1, 2, 3}), text});
    VARIANT rowsCopy = rows;
    VARIANT element;
    ASSERT_EQ(SafeArrayGetElement(rowsCopy.parray, 1, &element), S_OK);
    EXPECT_EQ(element.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(element.parray->bytes.size(), 3u);
    LONG upper = 0;
    SafeArrayGetUBound(rows.parray, &upper);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(SafeArrayGetElement(rows.parray, 3, &element), DISP_E_BADINDEX);
    VariantClear(&rows);
    EXPECT_EQ(rows.vt, VT_EMPTY);
}

TEST(VariantTest, ObjectsAreCountedNotCopied) {
    auto* probe = new Probe;
    {
        VARIANT a = MakeVariantDispatch(probe);
        VARIANT b = a;
        EXPECT_EQ(a.pdispVal, b.pdispVal);
    }
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(Probe::alive, 0);
}

TEST(DispatchDriverTest, HandlesShareAndReleaseTheirObject) {
    {
        COleDispatchDriver a(new Probe);
        COleDispatchDriver b = a;
        COleDispatchDriver c;
        c = b;
        a.ReleaseDispatch();
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(Probe::alive, 1);
        c = new Probe;  // re-assignment releases the shared reference, not the object of b
        EXPECT_EQ(Probe::alive, 2);
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST(DispatchDriverTest, ArgumentsResultsAndFailures) {
    auto* probe = new Probe;
    COleDispatchDriver driver(probe);
    CString text;
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &text, {MakeVariantText(u"first"), MakeVariantI4(9)});
    EXPECT_EQ(text, CString(u"answer"));
    ASSERT_EQ(probe->args.size(), 2u);
    EXPECT_EQ(probe->args[0].vt, VT_BSTR);
    EXPECT_EQ(probe->args[1].lVal, 9);
    EXPECT_FALSE(probe->namedPut);

    driver.InvokeHelper(1, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, {MakeVariantBool(true)});
    EXPECT_TRUE(probe->namedPut);
    EXPECT_EQ(probe->args[0].boolVal, VARIANT_TRUE);

    try {
        driver.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
        FAIL();
    } catch (COleDispatchException& e) {
        EXPECT_EQ(e.m_strDescription, CString(u"the store is gone"));
    }
    try {
        driver.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
        FAIL();
    } catch (COleException& e) {
        EXPECT_EQ(e.m_sc, E_OUTOFMEMORY);
    }
    int32_t number = 7;
    EXPECT_THROW(driver.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I4, &number, {}), COleException);

    LPDISPATCH child = nullptr;
    driver.InvokeHelper(4, DISPATCH_PROPERTYGET, VT_DISPATCH, &child, {});
    ASSERT_NE(child, nullptr);
    COleDispatchDriver childHandle(child);
    EXPECT_EQ(Probe::alive, 2);
}

TEST(DispatchDriverTest, EmptyHandleDoesNothing) {
    COleDispatchDriver empty;
    CString text(u"old");
    empty.InvokeHelper(2, DISPATCH_METHOD, VT_BSTR, &text, {});
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ComRuntimeTest, CreateByProgId) {
    RegisterClassFactory(u"Test.Probe", [](IDispatch** out) {
        *out = new Probe;
        return S_OK;
    });
    COleDispatchDriver driver;
    COleException error;
    EXPECT_TRUE(driver.CreateDispatch(u"test.PROBE", &error));
    driver.ReleaseDispatch();
    UnregisterClassFactory(u"Test.Probe");
    EXPECT_FALSE(driver.CreateDispatch(u"Test.Probe", &error));
    EXPECT_EQ(error.m_sc, REGDB_E_CLASSNOTREG);
    char16_t buffer[500];
    EXPECT_TRUE(error.GetErrorMessage(buffer, 500));
    EXPECT_EQ(CString(buffer), CString(u"Class not registered\r\n"));
    EXPECT_EQ(Probe::alive, 0);
}

TEST(ComRuntimeTest, InitialisationIsPerThread) {
    EXPECT_EQ(CoInitialize(), S_OK);
    EXPECT_EQ(CoInitialize(), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_FALSE(IsComInitialized());
}
