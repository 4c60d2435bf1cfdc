#pragma once

#include <string>

// What the browser shows when it has come back from the provider.
namespace tavrin::identity {

std::string success_page();
std::string failure_page();

}  // namespace tavrin::identity
