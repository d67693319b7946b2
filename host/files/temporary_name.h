// Names of the temporaries that files are written under beside their targets.
#pragma once

#include <string>

namespace host {

// folder + ".NAME.XXXXXXXX~": a new number at every call, unlike in another process, with NAME
// cut (where no UTF-8 sequence is split) to keep the name within the 255 bytes a name may have.
std::string TemporaryName(const std::string& folder, const std::string& name);

// "target: why" for an errno value; 0 stands for a write error.
std::string FileReason(const std::string& target, int error);

}  // namespace host
