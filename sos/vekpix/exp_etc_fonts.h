// exp_etc_fonts: collects the font folders named by the "dir" elements of a fonts configuration file.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/xmlreader.h"

class exp_etc_fonts : public xmlreader {
 public:
  static constexpr const char* kDefaultConfigPath = "/etc/fonts/fonts.conf";

  exp_etc_fonts();
  ~exp_etc_fonts() override;

  const char* GetClassName() const override;  // "exp_etc_fonts"
  // Adds the text of a "dir" element to the folders, each folder once.
  void OnElementEnd() override;
  // Notes the "prefix" attribute of a "dir" element.
  void OnElementStart(const char** attributes) override;

  // Reads the configuration file and collects its folders. VX_FAIL when the file cannot be read or is empty
  // (the folders are left as they were) or when no folder was found; else VX_OK. Folders found before a
  // syntax error are kept.
  [[nodiscard]] kresult Load();
  // The configuration file that Load reads (default kDefaultConfigPath).
  void SetConfigPath(const char* path);
  const char* GetConfigPath() const { return config_path.GetText(); }

  ownedarray folders;  // dynstring per folder, in document order
  ownedarray prefixes;  // dynstring per folder: its "dir" element's "prefix" attribute ("" when none)

 private:
  dynstring config_path;
  dynstring dir_prefix;  // prefix of the "dir" element being read
};
