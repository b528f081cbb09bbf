/*
 * Passes the process arguments to TackletApp::run and returns its exit code.
 */
#include "app/TackletApp.h"

int main(int argc, char **argv)
{
    return TackletApp::run(argc, argv);
}
