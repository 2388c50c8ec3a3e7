#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sec {

using Bytes = std::vector<std::uint8_t>;

// Why a security operation failed. The cipher codes follow the platform's cryptor statuses, so a
// caller that reports them by name can tell them apart.
enum class ErrorCode {
    param,        // a key, initialisation vector or input of the wrong size or kind
    alignment,    // ciphertext that is not a whole number of cipher blocks
    decode,       // padding that does not check out after deciphering
    format,       // bytes that are not the DER, PEM or zlib data they claim to be
    unsupported,  // a well-formed key or certificate of a kind the operation cannot use
    crypto,       // the crypto library refused the operation
};

struct Error {
    ErrorCode code;
    std::string message;
};

// The value of a successful operation or the error of a failed one.
template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(ErrorCode code, std::string message) {
        return Result(std::in_place_index<1>, Error{code, std::move(message)});
    }
    static Result failure(Error error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; throws std::logic_error when the operation failed.
    const T& value() const& { return checkedValue(); }
    T& value() & { return const_cast<T&>(checkedValue()); }
    T&& value() && { return std::move(const_cast<T&>(checkedValue())); }

    // The error; throws std::logic_error when the operation succeeded.
    const Error& error() const {
        if (ok()) throw std::logic_error("no error: the operation succeeded");
        return std::get<1>(state_);
    }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> index, V&& content) : state_(index, std::forward<V>(content)) {}

    const T& checkedValue() const {
        if (!ok()) throw std::logic_error("no value: " + std::get<1>(state_).message);
        return std::get<0>(state_);
    }

    std::variant<T, Error> state_;
};

}  // namespace sec
