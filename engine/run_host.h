#pragma once
// What the conversion logic needs of a window. The dialog, the console front end
// and the tests' recorder each implement it.

#include <string>

#include "engine/conversion_options.h"

namespace quillox {

enum class MessageKind { Error, Information, Stop };

class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual ConversionOptions ReadOptions() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void EnableInputs(bool enable) = 0;
  virtual void PumpMessages() = 0;
  virtual void ShowMessage(const std::string& text, const std::string& title,
                           MessageKind kind) = 0;
  virtual std::string StartupFolder() = 0;
};

}  // namespace quillox
