// kclassmap: which handler classes serve a value class (tweeners of a value, editors or views of a
// document class), kept in global instances.
#pragma once
#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

class a_class;
class kobjlist;

class kclassmap : public kcounted {
 public:
  kclassmap();
  ~kclassmap() override;

  // Both names non-empty (else K_BADARG), then InitClasses with their records (K_BADARG when either is
  // unknown).
  kresult Init(const char* value_base, const char* handler_base, bool pair);
  // K_BADARG for a null class; with pair also Add(value base, handler base) and its result.
  kresult InitClasses(a_class* value_base, a_class* handler_base, bool pair);
  // Appends the handler to the value class's entry ("/" between names; repeats kept). K_FAIL before
  // InitClasses; K_BADARG unless both classes are registered and derive from their bases.
  kresult Add(const char* value_class, const char* handler_class);
  // Clears out and fills it with new kstrings: the handlers of every entry whose value class the
  // class derives from, in table order. K_FAIL before InitClasses; K_BADARG for a missing argument or a class
  // that is unknown or not of the value base. 0 also when nothing was found.
  kresult FindHandlers(kobjlist* out, const char* class_name, void*** items, int32_t* count);

  knamedlist* GetTable() { return &table_; }
  a_class* GetValueBase() const { return value_base_; }
  a_class* GetHandlerBase() const { return handler_base_; }

 private:
  knamedlist table_;
  a_class* value_base_ = nullptr;
  a_class* handler_base_ = nullptr;
  bool pair_ = false;
};
