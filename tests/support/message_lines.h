// The texts a test's workbooks write into the message line, kept in order
// while the object lives: it installs a message line service of its own in
// place of the one installed and puts that back when it goes. One at a time.
#pragma once
#include <string>
#include <vector>

#include "model/view_services.h"

class MessageLines {
  public:
    MessageLines() : saved_(installed_view_services()) {
        ViewServices services = saved_;
        services.show_message_line = [](int, const char* text) { current_->shown.push_back(text); };
        current_ = this;
        install_view_services(&services);
    }
    ~MessageLines() {
        install_view_services(&saved_);
        current_ = nullptr;
    }
    MessageLines(const MessageLines&) = delete;
    MessageLines& operator=(const MessageLines&) = delete;

    std::vector<std::string> shown;

  private:
    ViewServices saved_;
    static inline MessageLines* current_ = nullptr;
};
