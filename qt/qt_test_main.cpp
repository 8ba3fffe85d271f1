#include <QApplication>
#include <cstring>

int RunMainDialogTests(int argc, char** argv);
int RunAboutDlgTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // "--main-dialog" first runs the main dialog's tests alone, so that test
  // functions can be named after it.
  const bool mainDialogOnly = argc > 1 && std::strcmp(argv[1], "--main-dialog") == 0;
  if (mainDialogOnly) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  int failed = 0;
  failed += RunMainDialogTests(argc, argv);
  if (!mainDialogOnly) failed += RunAboutDlgTests(argc, argv);
  return failed == 0 ? 0 : 1;
}
