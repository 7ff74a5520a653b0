// Loads an app library as the server does and asks it for its form.
#include <dlfcn.h>

#include <cstdio>

#include <quibo/Quibo.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto load = reinterpret_cast<PqbLoad>(dlsym(library, qbLoadName));
    if (!load) return 1;
    TForm* form = load("{}", nullptr, Application, Screen);
    if (!form || Screen->FindForm(form->Handle()) != form) return 1;
    std::printf("%s %s\n", form->ClassName().c_str(), form->Caption().c_str());
    delete form;
    return 0;
}
