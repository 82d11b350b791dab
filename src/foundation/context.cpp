#include <tessel/context.h>

CCA_Context* CCA_Context::s_instance = nullptr;

CCA_Context* CCA_Context::Get() {
    return s_instance;
}

ICA_ImmediateTask::~ICA_ImmediateTask() = default;

void ICA_ImmediateTask::OnTaskBegin() {}

void ICA_ImmediateTask::OnTaskEnd() {}
