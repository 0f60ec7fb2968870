#pragma once
#include <initializer_list>
#include <string>
#include <utility>

// zandrel's own user-visible texts, in the text domain "zandrel-cli" (the component's
// texts are translated by the library in its domain "zandrel").
void BindTexts(const std::string& localeDir);
// The translation of a text of zandrel's own.
std::string Text(const char* text);
// The pattern with its one "%s" replaced by the value.
std::string Subst(const std::string& pattern, const std::string& value);
// The pattern with each "%s" in turn replaced by the next value; a value's own "%s" stays.
std::string Subst(const std::string& pattern, std::initializer_list<std::string> values);
// A word the component sends, in the words given for the ones this program knows; one it does
// not know is shown as sent.
std::string KnownText(const std::string& word, std::initializer_list<std::pair<const char*, std::string>> known);
