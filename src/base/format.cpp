#include "base/format.h"

namespace orvx::detail {
namespace {

void appendUnsigned(std::string& out, std::uint64_t v, unsigned base) {
  char buf[24];
  int n = 0;
  do {
    const unsigned digit = static_cast<unsigned>(v % base);
    buf[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    v /= base;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

void appendSigned(std::string& out, std::int64_t v, unsigned base) {
  if (v < 0) {
    out.push_back('-');
    appendUnsigned(out, 0 - static_cast<std::uint64_t>(v), base);
  } else {
    appendUnsigned(out, static_cast<std::uint64_t>(v), base);
  }
}

void appendNumber(std::string& out, const FormatArg& arg, unsigned base) {
  if (arg.kind() == FormatArg::Kind::signedInt) {
    appendSigned(out, arg.signedValue(), base);
  } else {
    appendUnsigned(out, arg.unsignedValue(), base);
  }
}

void appendPlain(std::string& out, const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::text:
      out.append(arg.text());
      break;
    case FormatArg::Kind::signedInt:
    case FormatArg::Kind::unsignedInt:
      appendNumber(out, arg, 10);
      break;
    case FormatArg::Kind::boolean:
      out.append(arg.unsignedValue() ? "true" : "false");
      break;
    case FormatArg::Kind::error:
      out.append(arg.error()->describe());
      break;
  }
}

}  // namespace

const Error* formatInto(std::string& out, std::string_view format, const FormatArg* args,
                        std::size_t count) {
  const Error* wrapped = nullptr;
  std::size_t next = 0;
  out.reserve(out.size() + format.size() + 16 * count);
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= count) {
      out.append("%!");
      out.push_back(verb);
      out.append("(MISSING)");
      continue;
    }
    const FormatArg& arg = args[next++];
    const bool numeric =
        arg.kind() == FormatArg::Kind::signedInt || arg.kind() == FormatArg::Kind::unsignedInt;
    switch (verb) {
      case 'd':
      case 'x':
        if (numeric) {
          appendNumber(out, arg, verb == 'd' ? 10 : 16);
        } else {
          out.append("%!");
          out.push_back(verb);
          out.push_back('(');
          appendPlain(out, arg);
          out.push_back(')');
        }
        break;
      case 'w':
        if (arg.kind() == FormatArg::Kind::error) {
          out.append(arg.error()->describe());
          if (wrapped == nullptr && *arg.error()) wrapped = arg.error();
        } else {
          appendPlain(out, arg);
        }
        break;
      case 's':
      case 'v':
      default:
        appendPlain(out, arg);
        break;
    }
  }
  return wrapped;
}

}  // namespace orvx::detail
