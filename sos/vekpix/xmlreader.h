// xmlreader: reads an XML text with expat and reports each element at its end tag, with its name and
// trimmed character data, to OnElementEnd of a subclass.
#pragma once
#include <cstdint>
#include <memory>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/rootobject.h"

struct XML_ParserStruct;

// Frees an expat parser.
struct xml_parser_free {
  void operator()(XML_ParserStruct* parser) const;
};

class xmlreader : public rootobject {
 public:
  // Deepest element nesting a document may have; deeper documents stop the parse.
  static constexpr uint64_t kMaxDepth = 64;

  xmlreader();
  ~xmlreader() override;
  xmlreader(const xmlreader&) = delete;
  xmlreader& operator=(const xmlreader&) = delete;

  const char* GetClassName() const override;  // "expat"
  // Called once per end tag while the ending element is still the innermost one and its trimmed text
  // is in `text`. Character data after a child's end tag is added to the child's text, so a parent
  // sees its children's texts too.
  virtual void OnElementEnd();
  // Called once per start tag after the element became the innermost one, with its attributes (name,
  // value pairs, null-terminated).
  virtual void OnElementStart(const char** attributes);

  // Parses the whole text as one final piece. VX_OK when it is accepted; VX_FAIL for a null or empty text,
  // when no parser can be made, on a syntax error, a mismatched end tag, too deep nesting or out of memory.
  [[nodiscard]] kresult Parse(const char* xml);
  // Empties the element stack and makes a fresh parser with the handlers; VX_FAIL when it cannot.
  kresult CreateParser();
  // Name of the innermost open element ("" when none is open).
  const char* CurrentElement() const;
  const char* GetText() const { return text.GetText(); }

 protected:
  dynstring text;        // character data gathered since the last start tag
  ownedarray elements;   // names of the open elements (dynstring), outermost first
  std::unique_ptr<XML_ParserStruct, xml_parser_free> parser;

 private:
  static void OnStart(void* user, const char* name, const char** attributes);
  static void OnEnd(void* user, const char* name);
  static void OnCharacters(void* user, const char* piece, int length);
  void Stop();
};
