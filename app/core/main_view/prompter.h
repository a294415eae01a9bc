// Questions and notices the item commands put to the user.
#pragma once

#include <string_view>

namespace trimora_app {

class IPrompter {
public:
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(std::string_view text, bool yesIsDefault) = 0;
    virtual void Inform(std::string_view text) = 0;

protected:
    ~IPrompter() = default;
};

}  // namespace trimora_app
