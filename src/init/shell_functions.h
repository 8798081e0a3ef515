// The service functions the target shell offers by name.
#pragma once

void shellFunctionsRegister();
