#pragma once

namespace ui {

// The keyboard settings of a text input (the phone's UITextInputTraits); recorded, shown by the
// renderer where they matter (secure entry masks the text).
class TextInputTraits {
public:
    enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                              EmailAddress, DecimalPad };
    enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
    enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
    enum class AutocorrectionType { Default, No, Yes };
    enum class KeyboardAppearance { Default, Dark, Light };

    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    AutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(AutocapitalizationType type) { autocapitalization_ = type; }
    AutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(AutocorrectionType type) { autocorrection_ = type; }
    KeyboardAppearance keyboardAppearance() const { return appearance_; }
    void setKeyboardAppearance(KeyboardAppearance appearance) { appearance_ = appearance; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKey_; }
    void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKey_ = enables; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }

protected:
    TextInputTraits() = default;
    ~TextInputTraits() = default;

private:
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    AutocapitalizationType autocapitalization_ = AutocapitalizationType::Sentences;
    AutocorrectionType autocorrection_ = AutocorrectionType::Default;
    KeyboardAppearance appearance_ = KeyboardAppearance::Default;
    bool enablesReturnKey_ = false;
    bool secure_ = false;
};

}  // namespace ui
