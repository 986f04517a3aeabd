// xmlreader: expat-driven XML reading that reports every element at its end tag.
#include "sos/vekpix/xmlreader.h"

#include <expat.h>

#include <climits>
#include <new>

#include "sos/ktext/ktext.h"
#include "sos/ktext/kresult.h"

void xml_parser_free::operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }

xmlreader::xmlreader() = default;

xmlreader::~xmlreader() {
  elements.DeleteAll();
  parser.reset();
}

const char* xmlreader::GetClassName() const { return "expat"; }

void xmlreader::OnElementEnd() {}

const char* xmlreader::CurrentElement() const {
  rootobject* last = elements.At(elements.GetCount() - 1);
  return last ? static_cast<dynstring*>(last)->GetText() : "";
}

kresult xmlreader::CreateParser() {
  elements.DeleteAll();
  text.Clear();
  // An expat parser that was given its final piece takes no more text, so each Parse gets a new
  // one; reset frees the one before it.
  parser.reset(XML_ParserCreate(nullptr));
  if (!parser) return VX_FAIL;
  // The handlers are static functions and get the object back through this pointer.
  XML_SetUserData(parser.get(), this);
  XML_SetElementHandler(parser.get(), &xmlreader::OnStart, &xmlreader::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), &xmlreader::OnCharacters);
  return VX_OK;
}

kresult xmlreader::Parse(const char* xml) {
  if (!xml || !*xml) return VX_FAIL;
  if (CreateParser() != VX_OK) return VX_FAIL;
  // One final piece; a text beyond expat's int length goes in as several.
  uint64_t left = text_length(xml);
  const char* p = xml;
  do {
    // A piece is at most 1073741823 bytes: a text of 3000000000 bytes goes in as two such pieces
    // and a last one of 852516354.
    int piece = left > static_cast<uint64_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(left);
    left -= static_cast<uint64_t>(piece);
    // The final flag makes expat fail a document that ends with an element still open. A Stop from
    // a handler also comes out here, as an error status.
    if (XML_Parse(parser.get(), p, piece, left == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) return VX_FAIL;
    p += piece;
  } while (left > 0);
  return VX_OK;
}

void xmlreader::Stop() { XML_StopParser(parser.get(), XML_FALSE); }

void xmlreader::OnStart(void* user, const char* name, const char** attributes) {
  xmlreader* self = static_cast<xmlreader*>(user);
  // Tested before the push: with 64 elements open, the 65th start tag stops the parse.
  if (self->elements.GetCount() >= kMaxDepth) return self->Stop();
  dynstring* entry = new (std::nothrow) dynstring();
  if (!entry || entry->SetText(name) != VX_OK || !entry->HasText()) {
    delete entry;
    return self->Stop();
  }
  if (self->elements.PushOrDelete(entry) != VX_OK) return self->Stop();
  // Text of the parent before a child is dropped here: in "<a>x<b>y</b>z</a>" the end of b sees
  // "y" and the end of a sees "yz".
  self->text.Clear();
  self->OnElementStart(attributes);
}

void xmlreader::OnElementStart(const char**) {}

void xmlreader::OnEnd(void* user, const char* name) {
  xmlreader* self = static_cast<xmlreader*>(user);
  if (self->elements.GetCount() == 0 || compare_text(self->CurrentElement(), name) != 0) return self->Stop();
  self->text.Trim();
  self->OnElementEnd();
  delete self->elements.PopLast();
}

void xmlreader::OnCharacters(void* user, const char* piece, int length) {
  xmlreader* self = static_cast<xmlreader*>(user);
  // Expat may deliver one run of text in several calls and without a closing null, so each piece
  // is appended by its length.
  if (length > 0 && self->text.Write(piece, static_cast<uint64_t>(length), nullptr) != VX_OK) self->Stop();
}
