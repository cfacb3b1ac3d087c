/*
 * Builds JSON text by appending to one string through chained calls, with no tree in memory. Two
 * flags decide separators: first_ is set after an opening bracket so its first member gets no
 * comma, and afterKey_ is set after a key so its value gets none. Callers balance each Begin,
 * Object or BeginArray with End or EndArray themselves; nothing checks the nesting.
 */
#pragma once
// A small JSON writer for what the module tells the page.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::web {

class Json {
 public:
  Json& Begin() { return Put('{'); }
  Json& End() { return Close('}'); }
  // An empty key writes a bare array, as an array element or at the top.
  Json& BeginArray(std::string_view key = {}) {
    if (!key.empty()) Key(key);
    return Put('[');
  }
  Json& EndArray() { return Close(']'); }
  Json& Object(std::string_view key) {
    Key(key);
    return Put('{');
  }
  Json& Key(std::string_view key) {
    Comma();
    Quote(key);
    text_ += ':';
    afterKey_ = true;
    return *this;
  }
  Json& Field(std::string_view key, std::string_view value) { return Key(key).String(value); }
  Json& Field(std::string_view key, const char* value) { return Key(key).String(value); }
  Json& Field(std::string_view key, int value) { return Key(key).Number(value); }
  Json& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
  Json& String(std::string_view value) {
    Comma();
    Quote(value);
    return *this;
  }
  Json& Number(long long value) {
    Comma();
    text_ += std::to_string(value);
    return *this;
  }
  Json& Bool(bool value) {
    Comma();
    text_ += value ? "true" : "false";
    return *this;
  }
  Json& Null() {
    Comma();
    text_ += "null";
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  Json& Put(char c) {
    Comma();
    text_ += c;
    first_ = true;
    return *this;
  }
  // Clearing first_ makes the next sibling after the closed object or array take a comma.
  Json& Close(char c) {
    text_ += c;
    first_ = false;
    return *this;
  }
  // Begin().Field("a", 1).Field("b", true).End() gives {"a":1,"b":true}: after '{' first_ is set,
  // so "a" gets no comma; the 1 follows a key; "b" finds first_ false and text non-empty, so a
  // comma goes first.
  void Comma() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_ && !text_.empty()) text_ += ',';
    first_ = false;
  }
  void Quote(std::string_view value) {
    text_ += '"';
    for (const char c : value) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (u < 0x20) {
        static const char* const kHex = "0123456789abcdef";
        text_ += "\\u00";
        text_ += kHex[u >> 4];
        text_ += kHex[u & 15];
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }
  std::string text_;
  bool first_ = true;
  bool afterKey_ = false;
};

}  // namespace quorvel::web
