// The framework-bound scalars: one state variable each, read from the state
// vector, set through the front panel's semantic evaluator as a front-panel
// command would be, or written directly.  None notifies by itself: the
// state vector's change signal reaches every bound object by coupling.
#pragma once

#include <vector>

#include "sorrel/basic/qzl_base_obj.h"

// The evaluator request every bound scalar keeps: one parameter, no
// explicit sub-operations.
template <typename Parm>
struct CQzlRequest {
    Se_Fop fop{};
    Qzl_Boolean queryFlag = 0;
    alignas(Se_Parm) Parm par{};  // the evaluator reads it as an Se_Parm

    CQzlRequest() {
        fop.operation = SE_COMMAND;
        fop.subopcodes = nullptr;
        fop.nparms = 1;
        fop.parmPtr[0] = reinterpret_cast<Se_ParmOp*>(&par);
    }
    CQzlRequest(const CQzlRequest&) = delete;
    CQzlRequest& operator=(const CQzlRequest&) = delete;
};

class CQzlBooleanObj : public IScalar<bool>, public CQzlBaseObj {
public:
    CQzlBooleanObj() { req.par.dataType = SE_DATA_BOOLEAN; }
    ~CQzlBooleanObj() override { leaveCoupling(); }

    void set(bool b) override;
    bool get() override;
    virtual void write(bool b);

protected:
    CQzlRequest<Se_ParmOpQzl_Boolean> req;
};

class CQzlEnumObj : public IScalar<int>, public CQzlBaseObj {
public:
    CQzlEnumObj() { req.par.dataType = SE_DATA_ENUM; }
    ~CQzlEnumObj() override { leaveCoupling(); }

    void set(int v) override;
    int get() override;
    virtual void write(int v);

    int getMin();
    int getMax();
    void setMin(int v);
    void setMax(int v);
    // true: set goes through the evaluator; false: set writes directly.
    void evaluateValue(bool b) { evaluate = b; }

    int IstRead(Qzl_IstCell ist, Is_Index index) { return readElement<Qzl_GenericEnum>(ist, index, QZL_TYPE_ENUM, 0); }
    void IstWrite(Qzl_IstCell ist, Is_Index index, int v) {
        writeElement<Qzl_GenericEnum>(ist, index, QZL_TYPE_ENUM, v);
    }
    // Evaluates the request as a complete message.
    void SeEvaluate();

protected:
    CQzlRequest<Se_ParmOpEnum> req;
    bool evaluate = true;
};

class CQzlFloat64Obj : public IScalar<double>, public CQzlBaseObj {
public:
    CQzlFloat64Obj() {
        req.par.dataType = SE_DATA_NUMERIC;
        req.par.numType = SE_FLOAT64;
    }
    ~CQzlFloat64Obj() override { leaveCoupling(); }

    void set(double v) override;
    double get() override { return readElement<Qzl_Float64>(IST_cur, 0, QZL_TYPE_F64, 666.0); }
    virtual void write(double v);

    double getMin() { return readElement<Qzl_Float64>(IST_min, 0, QZL_TYPE_F64, kUnboundLimit); }
    double getMax() { return readElement<Qzl_Float64>(IST_max, 0, QZL_TYPE_F64, kUnboundLimit); }
    void setMin(double v);
    void setMax(double v);

protected:
    CQzlRequest<Se_ParmValueQzl_Float64> req;
};

class CQzlInt32Obj : public IScalar<long>, public CQzlBaseObj {
public:
    CQzlInt32Obj() {
        req.par.dataType = SE_DATA_NUMERIC;
        req.par.numType = SE_INT32;
    }
    ~CQzlInt32Obj() override { leaveCoupling(); }

    void set(long v) override;
    long get() override { return readElement<Qzl_Int32>(IST_cur, 0, QZL_TYPE_I32, 2); }
    virtual void write(long v);

    long getMin() { return readElement<Qzl_Int32>(IST_min, 0, QZL_TYPE_I32, 2); }
    long getMax() { return readElement<Qzl_Int32>(IST_max, 0, QZL_TYPE_I32, 2); }
    void setMin(long v);
    void setMax(long v);

protected:
    CQzlRequest<Se_ParmValueQzl_Int32> req;
};

class CQzlStringObj : public IScalar<const char*>, public CQzlBaseObj {
public:
    CQzlStringObj() { req.par.dataType = SE_DATA_STRING; }
    ~CQzlStringObj() override { leaveCoupling(); }

    // Every call sends a request; its count is the text's length.
    void set(const char* s) override;
    // The whole text of the variable, in this object's buffer until its
    // next get; the empty text when it cannot be read.
    const char* get() override { return IstRead(IST_cur, 0); }
    // Stores the text cut to the variable; reads nothing past its end.
    virtual void write(const char* s) { IstWrite(IST_cur, 0, s); }

    const char* IstRead(Qzl_IstCell ist, Is_Index index);
    void IstWrite(Qzl_IstCell ist, Is_Index index, const char* s);

protected:
    CQzlRequest<Se_ParmOpString> req;

private:
    std::vector<char> text;  // the variable's size + 1
};
