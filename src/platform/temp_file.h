#pragma once
// A file made under a new, unique name and written through its descriptor, then either renamed
// over its target in one step (CommitTo) or left where it is (Keep). Otherwise it is removed when
// its owner goes, so no half-written file outlives a failure. Move-only; one thread at a time.
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class TempFile {
 public:
  // Creates "<folder>/<prefix>XXXXXX<ending>" (six random letters and digits), a new file (never
  // an existing one or a link), with `mode` less the umask, close-on-exec. Valid() is false when
  // it could not be made, and Error() tells why.
  TempFile(const std::string& folder, const std::string& prefix, const std::string& ending = "",
           unsigned mode = 0600);
  // A temporary file in the folder of `target`, named "<target>.tmp.XXXXXX", to replace it.
  static TempFile Beside(const std::string& target, unsigned mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // removes the file unless it was committed or kept; errno unchanged

  bool Valid() const { return fd_.Valid(); }
  int Error() const { return error_; }  // the errno of the failed creation, else 0
  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }  // the name it was made under

  // Closes the file and renames it over `target`. 0, or the errno of the step that failed; the
  // file is then still this object's (removed when it goes, unless kept).
  int CommitTo(const std::string& target);
  // Closes the file and leaves it under its name. 0, or the errno of a failed close.
  int Keep();

 private:
  void Remove() noexcept;

  UniqueFd fd_;
  std::string path_;
  int error_ = 0;
  bool remove_ = false;  // the file is still ours to remove
};

}  // namespace platform
