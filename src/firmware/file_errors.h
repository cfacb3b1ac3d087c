#pragma once
// The texts that explain why a firmware or container file could not be used,
// shared by the windows' upgrade and the command-line tool.

#include <string>
#include <string_view>

namespace quorvel {

// The system's text for an errno value ("No such file or directory").
std::string ErrnoText(int error);

// What is wrong with a container, for an AESDecFile result of -1, -2 or -3,
// to follow the file's name ("is cut short: ..."); empty for any other result.
std::string_view ContainerProblemText(int decResult);

}  // namespace quorvel
