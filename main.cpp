/*
 * Runs the application inside an autorelease pool that is released after UIApplicationMain
 * returns, and passes on its exit status.
 */
#include <memory>

#include "Platform/Foundation/NSAutoreleasePool.h"
#include "Platform/UIKit/UIApplication.h"

int main(int argc, char* argv[]) {
    auto pool = std::make_unique<NSAutoreleasePool>();
    int retVal = UIApplicationMain(argc, argv, nullptr, nullptr);
    pool.reset();
    return retVal;
}
