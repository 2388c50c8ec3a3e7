#pragma once

#include <string>
#include <utility>

// The phone book's own facts: its "config" table. A name the table lacks reads as empty text.
class BRQPhoneBookDbConfigRecord {
public:
    const std::string& pbVersion() const { return pbVersion_; }
    void setPbVersion(std::string value) { pbVersion_ = std::move(value); }
    const std::string& releaseNote() const { return releaseNote_; }
    void setReleaseNote(std::string value) { releaseNote_ = std::move(value); }
    const std::string& releaseDate() const { return releaseDate_; }
    void setReleaseDate(std::string value) { releaseDate_ = std::move(value); }
    const std::string& defaultCheckingPage() const { return defaultCheckingPage_; }
    void setDefaultCheckingPage(std::string value) { defaultCheckingPage_ = std::move(value); }
    const std::string& defaultCheckingPageContent() const { return defaultCheckingPageContent_; }
    void setDefaultCheckingPageContent(std::string value) { defaultCheckingPageContent_ = std::move(value); }

private:
    std::string pbVersion_;  // version of the phone book
    std::string releaseNote_;
    std::string releaseDate_;
    std::string defaultCheckingPage_;  // check page used when a row gives none that works
    std::string defaultCheckingPageContent_;  // text of that page when the internet is reachable
};
