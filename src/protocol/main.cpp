#include "protocol/protocol.h"

int main() {
    print_banner();
    init_engine();
    for (;;) read_command();
}
