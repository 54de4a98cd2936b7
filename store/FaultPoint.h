#pragma once

// Named points inside a write where the kill tests stop a child process: between two parts
// of a transaction, where a power cut would have to leave both or neither. Nothing is set in
// the program; only the tests' children set a hook, so reaching a point costs a null check.
namespace fault_point {

using Hook = void (*)(const char* name);
void setHook(Hook hook);
void reach(const char* name);

} // namespace fault_point
