#include "TextMeasure.h"

#include "Unicode.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double advance(char32_t cp, const Font& font) {
    if (cp == U'\n') {
        return 0;
    }
    return Unicode::isWide(cp) ? font.pointSize() : font.pointSize() / 2;
}

// A piece of a paragraph that is never broken unless it alone is wider than the line.
struct Token {
    std::vector<char32_t> chars;
    bool space = false;
};

std::vector<Token> tokenize(const std::vector<char32_t>& paragraph) {
    std::vector<Token> tokens;
    for (char32_t cp : paragraph) {
        bool space = cp == U' ' || cp == U'\t';
        bool wide = Unicode::isWide(cp);
        bool joins = !tokens.empty() && !wide && tokens.back().space == space && !tokens.back().chars.empty() &&
                     !Unicode::isWide(tokens.back().chars.back());
        if (joins) {
            tokens.back().chars.push_back(cp);
        } else {
            tokens.push_back(Token{{cp}, space});
        }
    }
    return tokens;
}

double widthOf(const std::vector<char32_t>& chars, const Font& font) {
    double total = 0;
    for (char32_t cp : chars) {
        total += advance(cp, font);
    }
    return total;
}

void wrapParagraph(const std::vector<char32_t>& paragraph, const Font& font, double maxWidth,
                   std::vector<std::string>& out) {
    std::vector<char32_t> line;
    double lineWidth = 0;
    auto flush = [&] {
        while (!line.empty() && (line.back() == U' ' || line.back() == U'\t')) {
            line.pop_back();
        }
        out.push_back(Unicode::encode(line));
        line.clear();
        lineWidth = 0;
    };
    for (const Token& token : tokenize(paragraph)) {
        double tokenWidth = widthOf(token.chars, font);
        if (lineWidth + tokenWidth <= maxWidth + 1e-9) {
            line.insert(line.end(), token.chars.begin(), token.chars.end());
            lineWidth += tokenWidth;
            continue;
        }
        if (token.space) {
            flush();  // spaces at a break vanish
            continue;
        }
        if (!line.empty()) {
            flush();
        }
        if (tokenWidth <= maxWidth + 1e-9) {
            line = token.chars;
            lineWidth = tokenWidth;
            continue;
        }
        for (char32_t cp : token.chars) {
            double w = advance(cp, font);
            if (!line.empty() && lineWidth + w > maxWidth + 1e-9) {
                flush();
            }
            line.push_back(cp);
            lineWidth += w;
        }
    }
    out.push_back(Unicode::encode(line));
}

}  // namespace

double TextMeasure::width(std::string_view text, const Font& font) {
    return widthOf(Unicode::codePoints(text), font);
}

std::vector<std::string> TextMeasure::lines(std::string_view text, const Font& font, double maxWidth) {
    std::vector<std::string> result;
    std::vector<char32_t> paragraph;
    std::vector<char32_t> all = Unicode::codePoints(text);
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == U'\n') {
            if (maxWidth > 0) {
                wrapParagraph(paragraph, font, maxWidth, result);
            } else {
                result.push_back(Unicode::encode(paragraph));
            }
            paragraph.clear();
        } else {
            paragraph.push_back(all[i]);
        }
    }
    return result;
}

Size TextMeasure::size(std::string_view text, const Font& font, Size constraint, int maxLines) {
    if (text.empty()) {
        return {0, 0};
    }
    std::vector<std::string> broken = lines(text, font, constraint.width);
    std::size_t count = broken.size();
    if (maxLines > 0) {
        count = std::min(count, static_cast<std::size_t>(maxLines));
    }
    if (constraint.height > 0) {
        auto fitting = static_cast<std::size_t>(std::floor(constraint.height / font.lineHeight() + 1e-9));
        count = std::min(count, std::max<std::size_t>(fitting, 1));
    }
    double widest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        widest = std::max(widest, width(broken[i], font));
    }
    return {std::ceil(widest - 1e-9), std::ceil(static_cast<double>(count) * font.lineHeight() - 1e-9)};
}

}  // namespace ui
