#pragma once
// Sets an environment variable for the life of a scope, and restores the old
// value (or its absence) afterwards.

#include <cstdlib>
#include <string>

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    Set(value);
  }
  ~ScopedEnvironment() {
    if (m_had) {
      Set(m_old);
    } else {
#ifdef _WIN32
      _putenv_s(m_name.c_str(), "");
#else
      unsetenv(m_name.c_str());
#endif
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(m_name.c_str(), value.c_str());
#else
    setenv(m_name.c_str(), value.c_str(), 1);
#endif
  }

  std::string m_name;
  bool m_had = false;
  std::string m_old;
};
