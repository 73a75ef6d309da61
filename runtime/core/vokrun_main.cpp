// vokrun: the runtime program. main hands the whole run to vm_main.
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
