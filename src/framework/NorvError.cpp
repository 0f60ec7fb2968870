/*
 * Turns errors and warnings into single XML elements through XmlObject, which escapes the texts
 * when it writes them. Without a prior CrossReference call the errorCode attribute is still
 * written, but empty.
 */
#include "framework/NorvError.h"

#include "framework/XmlObject.h"
#include "framework/xmldef.h"

// A blank joins the two texts only when neither is empty.
NorvError::NorvError(const std::string& message, const std::string& text2, const std::string& text3)
    : message_(message),
      content_(text2.empty() || text3.empty() ? text2 + text3 : text2 + " " + text3) {}

void NorvError::CrossReference(const std::string& a, const std::string& b) { errorCode_ = a + ":" + b; }

std::string NorvError::GetXml() const {
  XmlObject error;
  error.SetTag(xmldef::error);
  error.SetAttribute(xmldef::errorCode, errorCode_);
  error.SetAttribute(xmldef::key, message_);
  error.SetContent(content_);
  return error.GetXmlString();
}

std::string NorvWarning::GetXml() const {
  XmlObject warning;
  warning.SetTag("warning");
  warning.SetAttribute(xmldef::key, key_);
  warning.SetContent(content_);
  return warning.GetXmlString();
}
