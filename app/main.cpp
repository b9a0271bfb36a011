// Start-up entry of the desktop program. The main window is not built yet; until it is,
// the program says what it is and which parts are ready.
#include <cstdio>

int main() {
    std::puts("Drevik Parvello - converter for Outlook .msg files.");
    std::puts("The main window is not available in this build yet; the libraries and their tests are.");
    return 0;
}
