#include "startup.h"

Windows::Windows()
{
    main_ = std::make_unique<TFormMain>();
    FormMain = main_.get();
    editor_ = std::make_unique<TFormEdit>();
    FormEdit = editor_.get();
    sizeDialog_ = std::make_unique<TFNewMatr>();
    FNewMatr = sizeDialog_.get();
}

Windows::~Windows()
{
    TargetGrid = nullptr;
    TargetForm = nullptr;
    sizeDialog_.reset();
    FNewMatr = nullptr;
    editor_.reset();
    FormEdit = nullptr;
    main_.reset();
    FormMain = nullptr;
}
