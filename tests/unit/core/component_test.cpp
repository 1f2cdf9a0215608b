// Ownership, destruction order, notifications, names and state of TComponent.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// One notification as the receiver saw it; names are taken at the time, so they stay readable
// after the components are gone.
struct TNote {
  // Strings are stored instead of pointers because many tests read the notes after the components
  // were freed.
  std::string Receiver;
  std::string Other;
  TOperation Op;
  bool ReceiverDestroying;
  // The matchers compare whole notes, so the receiver's state counts as well as the names and the
  // operation.
  bool operator==(const TNote&) const = default;
};

// Shared by all probes and emptied in SetUp. Tests empty it again after building their components,
// since construction causes notes too.
std::vector<TNote> Notes;
std::vector<std::string> Freed; // "Name" or "Name (destroying)" in destructor order

// Logs every notification it gets and its own destruction, and drops its Watched pointer when that
// component is removed.
class TProbe : public TComponent {
  SPLASH_CLASS(TProbe)
public:
  // The base constructor joins the owner before SetName runs, so others hear of the insertion
  // while the name is still empty. A refused name throws from here, after the component has
  // entered the list.
  TProbe(TComponent* AOwner, const std::string& AName) : TComponent(AOwner) { SetName(AName); }
  // This body runs before the base destructor, so the name is still readable and an owner logs
  // itself before the components it frees. A probe deleted directly is not yet marked as
  // destroying here; one freed by its owner is.
  ~TProbe() override { Freed.push_back(Name() + (InState(csDestroying) ? " (destroying)" : "")); }
  TComponent* Watched = nullptr;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Notes.push_back({Name(), AComponent ? AComponent->Name() : "nil", Operation, InState(csDestroying)});
    // Comparing the pointer is enough; the component being removed need not be followed.
    if (Operation == opRemove && AComponent == Watched)
      Watched = nullptr;
  }
};

// Builds the note expected from a receiver that is not being destroyed itself.
TNote Removed(const std::string& Receiver, const std::string& Other) {
  return {Receiver, Other, opRemove, false};
}
TNote Inserted(const std::string& Receiver, const std::string& Other) {
  return {Receiver, Other, opInsert, false};
}

// Keeps the order of notes within one receiver but drops the order between receivers, so tests do
// not depend on who is told first.
std::vector<TNote> NotesTo(const std::string& Receiver) {
  std::vector<TNote> R;
  for (const TNote& N : Notes)
    if (N.Receiver == Receiver)
      R.push_back(N);
  return R;
}

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    Notes.clear();
    Freed.clear();
  }
};

// ---- ownership and the order of destruction ----

TEST_F(ComponentTest, OwnerFreesItsComponentsLastCreatedFirst) {
  auto* Owner = new TProbe(nullptr, "Owner");
  auto* A = new TProbe(Owner, "A");
  new TProbe(Owner, "B");
  // Owned by A, so it does not count among the three components of Owner checked below.
  new TProbe(A, "A1"); // owned by A, so freed while A is freed
  new TProbe(Owner, "C");
  ASSERT_EQ(Owner->ComponentCount(), 3);
  // Owner logs first, then frees C, B and A in reverse order of creation. A logs itself before its
  // base destructor frees A1, which puts A1 last.
  delete Owner;
  EXPECT_THAT(Freed,
              ElementsAre("Owner", "C (destroying)", "B (destroying)", "A (destroying)", "A1 (destroying)"));
}

TEST_F(ComponentTest, ComponentFreedAloneLeavesItsOwnersList) {
  auto* Owner = new TProbe(nullptr, "Owner");
  auto* A = new TProbe(Owner, "A");
  auto* B = new TProbe(Owner, "B");
  auto* C = new TProbe(Owner, "C");
  delete B;
  ASSERT_EQ(Owner->ComponentCount(), 2);
  EXPECT_EQ(Owner->Components(0), A);
  EXPECT_EQ(Owner->Components(1), C);
  // C moved from index 2 to 1 when B left the list.
  EXPECT_EQ(C->ComponentIndex(), 1);
  EXPECT_EQ(Owner->FindComponent("B"), nullptr);
  // Removes the entry for B, so the check below shows that Owner does not free B a second time.
  Freed.clear();
  delete Owner;
  EXPECT_THAT(Freed, ElementsAre("Owner", "C (destroying)", "A (destroying)"));
}

TEST_F(ComponentTest, ComponentIndexOutsideTheListRaises) {
  TProbe Owner(nullptr, "Owner");
  new TProbe(&Owner, "A");
  // The owner has one component, so 1 is the first index past the end.
  for (int Index : {-1, 1, 100}) {
    try {
      Owner.Components(Index);
      ADD_FAILURE() << "no error for index " << Index;
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Index) + ")");
    }
  }
}

// ---- notifications ----

TEST_F(ComponentTest, CreatingAComponentTellsTheOwnerAndTheOthers) {
  TProbe Owner(nullptr, "Owner");
  new TProbe(&Owner, "A");
  // Created without an owner and inserted later, so it already has its name when the others are
  // told. Created with an owner, it would show up in the notes with an empty name.
  auto* B = new TProbe(nullptr, "B");
  Notes.clear();
  Owner.InsertComponent(B);
  EXPECT_EQ(B->Owner(), &Owner);
  EXPECT_THAT(NotesTo("Owner"), ElementsAre(Inserted("Owner", "B")));
  EXPECT_THAT(NotesTo("A"), ElementsAre(Inserted("A", "B")));
}

TEST_F(ComponentTest, FreeingAComponentTellsTheOthersOfTheSameOwner) {
  TProbe Owner(nullptr, "Owner");
  auto* A = new TProbe(&Owner, "A");
  auto* B = new TProbe(&Owner, "B");
  new TProbe(&Owner, "C");
  // A does not call FreeNotification here; having the same owner is enough to be told.
  A->Watched = B;
  Notes.clear();
  delete B;
  EXPECT_THAT(NotesTo("A"), ElementsAre(Removed("A", "B")));
  EXPECT_THAT(NotesTo("C"), ElementsAre(Removed("C", "B")));
  EXPECT_THAT(NotesTo("Owner"), ElementsAre(Removed("Owner", "B")));
  EXPECT_EQ(A->Watched, nullptr);
}

TEST_F(ComponentTest, ComponentsFreedWithTheirOwnerKnowTheyAreGoing) {
  auto* Owner = new TProbe(nullptr, "Owner");
  new TProbe(Owner, "A");
  new TProbe(Owner, "B");
  // Creating B told A while A was not being destroyed. That note would fail the check below if it
  // were kept.
  Notes.clear();
  delete Owner;
  // A hears of B going while A itself is about to go: it must see csDestroying to skip needless work.
  for (const TNote& N : NotesTo("A"))
    EXPECT_TRUE(N.ReceiverDestroying) << "A told of " << N.Other;
}

TEST_F(ComponentTest, MovingAComponentTellsBothOwners) {
  TProbe Old(nullptr, "Old");
  TProbe New(nullptr, "New");
  new TProbe(&Old, "Stays");
  new TProbe(&New, "There");
  auto* Moved = new TProbe(&Old, "Moved");
  Notes.clear();
  // Inserting a component that already has an owner first takes it out of the old one, so Stays
  // sees a removal and There an insertion, without a separate remove call.
  New.InsertComponent(Moved);
  EXPECT_EQ(Moved->Owner(), &New);
  EXPECT_EQ(Old.ComponentCount(), 1);
  EXPECT_THAT(NotesTo("Stays"), ElementsAre(Removed("Stays", "Moved")));
  EXPECT_THAT(NotesTo("There"), ElementsAre(Inserted("There", "Moved")));
}

// A watcher of one owner registered for a component of another: it is told when the watched one
// goes, and whichever of the two (or of their owners) goes first, nothing is left pointing at it.
enum class TFirst { Watched, Watcher, WatchedOwner, WatcherOwner };

// Serves both as the printed value and as the test name suffix, so the strings may hold only
// characters GoogleTest accepts in test names.
std::string FirstName(TFirst F) {
  switch (F) {
  case TFirst::Watched:
    return "WatchedFirst";
  case TFirst::Watcher:
    return "WatcherFirst";
  case TFirst::WatchedOwner:
    return "WatchedOwnerFirst";
  case TFirst::WatcherOwner:
    return "WatcherOwnerFirst";
  }
  return "Unknown";
}

void PrintTo(TFirst F, std::ostream* OS) {
  *OS << FirstName(F);
}

class FreeNotificationTest : public ComponentTest, public ::testing::WithParamInterface<TFirst> {};

TEST_P(FreeNotificationTest, NothingDanglesWhicheverGoesFirst) {
  auto* WatcherOwner = new TProbe(nullptr, "WatcherOwner");
  auto* WatchedOwner = new TProbe(nullptr, "WatchedOwner");
  auto* Watcher = new TProbe(WatcherOwner, "Watcher");
  auto* Watched = new TProbe(WatchedOwner, "Watched");
  Watcher->Watched = Watched;
  // The two have different owners, so without this registration Watcher would not hear of Watched
  // going.
  Watcher->FreeNotification(Watched);
  Notes.clear();
  switch (GetParam()) {
  case TFirst::Watched:
    delete Watched;
    EXPECT_THAT(NotesTo("Watcher"), ElementsAre(Removed("Watcher", "Watched")));
    EXPECT_EQ(Watcher->Watched, nullptr);
    break;
  case TFirst::WatchedOwner:
    delete WatchedOwner;
    // Deleting a null pointer does nothing, so the shared cleanup below can run in each case
    // without freeing an owner twice.
    WatchedOwner = nullptr;
    EXPECT_THAT(NotesTo("Watcher"), ElementsAre(Removed("Watcher", "Watched")));
    EXPECT_EQ(Watcher->Watched, nullptr);
    break;
  case TFirst::Watcher:
    // Watcher goes while still registered with Watched. The later deletion of WatchedOwner frees
    // Watched, which must not notify the freed Watcher.
    delete Watcher;
    break;
  case TFirst::WatcherOwner:
    delete WatcherOwner;
    WatcherOwner = nullptr;
    break;
  }
  // Forgets the notices already checked, so any note to Watcher found below is a second one or
  // comes too late.
  Notes.clear();
  delete WatchedOwner; // frees Watched if still there
  for (const TNote& N : Notes)
    EXPECT_NE(N.Receiver, "Watcher") << "told again, or told after it was freed";
  delete WatcherOwner;
}

INSTANTIATE_TEST_SUITE_P(Order, FreeNotificationTest,
                         ::testing::Values(TFirst::Watched, TFirst::Watcher, TFirst::WatchedOwner,
                                           TFirst::WatcherOwner),
                         [](const auto& Info) { return FirstName(Info.param); });

TEST_F(ComponentTest, RemoveFreeNotificationStopsTheNotice) {
  TProbe Watcher(nullptr, "Watcher");
  // Neither probe has an owner, so the registration is the only way a notice could reach Watcher.
  auto* Watched = new TProbe(nullptr, "Watched");
  Watcher.FreeNotification(Watched);
  Watcher.RemoveFreeNotification(Watched);
  Notes.clear();
  delete Watched;
  EXPECT_TRUE(NotesTo("Watcher").empty());
}

// A removal notice through the owner (here: the watched component moves to another owner) must
// drop the registration on both sides; otherwise the watched one keeps a pointer to a freed watcher.
TEST_F(ComponentTest, RegistrationDroppedByARemovalNoticeLeavesNoDanglingWatcher) {
  TProbe Old(nullptr, "Old");
  TProbe New(nullptr, "New");
  auto* Watcher = new TProbe(&Old, "Watcher");
  auto* Watched = new TProbe(&Old, "Watched");
  Watcher->FreeNotification(Watched);
  // Watched leaves Old, so Watcher gets a removal notice although Watched lives on. After this the
  // two no longer share an owner.
  New.InsertComponent(Watched);
  delete Watcher;
  Notes.clear();
  delete Watched;
  EXPECT_TRUE(NotesTo("Watcher").empty());
}

// ---- names ----

TEST_F(ComponentTest, NamesMustBeIdentifiers) {
  TProbe C(nullptr, "C");
  // Covers a leading digit, spaces inside and in front, punctuation, and bytes outside ASCII.
  for (const char* Bad : {"1abc", "a b", "a-b", "a.b", " a", "a!", "\xC3\xA4"}) {
    try {
      C.SetName(Bad);
      ADD_FAILURE() << "accepted '" << Bad << "'";
    } catch (const EConvertError& E) {
      EXPECT_THAT(E.Message(), HasSubstr(Bad));
    }
    EXPECT_EQ(C.Name(), "C") << "a refused name must leave the old one";
  }
  // Digits are accepted after the first character, and the empty string is allowed because a
  // component may be unnamed.
  for (const char* Good : {"_x", "A1", "abc_DEF", ""}) {
    C.SetName(Good);
    EXPECT_EQ(C.Name(), Good);
  }
}

TEST_F(ComponentTest, DuplicateNameInTheSameOwnerRaisesIgnoringCase) {
  TProbe Owner(nullptr, "Owner");
  new TProbe(&Owner, "Button1");
  auto* Other = new TProbe(&Owner, "Other");
  EXPECT_THROW(Other->SetName("button1"), EConvertError);
  EXPECT_EQ(Other->Name(), "Other");
  // The name is refused in the constructor body, when the base part is already in the owner's
  // list. Unwinding runs the base destructor, which has to take it out again, so the count stays
  // 2.
  EXPECT_THROW(new TProbe(&Owner, "BUTTON1"), EConvertError);
  EXPECT_EQ(Owner.ComponentCount(), 2) << "a component whose name was refused must not stay in the list";
  Other->SetName("OTHER"); // its own name in another case is no clash
  EXPECT_EQ(Other->Name(), "OTHER");

  TProbe Elsewhere(nullptr, "Elsewhere");
  TProbe* Same = nullptr;
  EXPECT_NO_THROW(Same = new TProbe(&Elsewhere, "Button1")) << "names are unique per owner only";
  // The clash must be found before Same leaves its old owner; otherwise a failed insertion would
  // strand it without one.
  EXPECT_THROW(Owner.InsertComponent(Same), EConvertError);
  EXPECT_EQ(Same->Owner(), &Elsewhere);
}

TEST_F(ComponentTest, FindComponentIgnoresCase) {
  TProbe Owner(nullptr, "Owner");
  auto* B = new TProbe(&Owner, "Button1");
  EXPECT_EQ(Owner.FindComponent("button1"), B);
  EXPECT_EQ(Owner.FindComponent("BUTTON1"), B);
  // Only whole names match; a prefix of Button1 finds nothing.
  EXPECT_EQ(Owner.FindComponent("Button"), nullptr);
  // An empty name finds nothing, so unnamed components cannot be looked up this way.
  EXPECT_EQ(Owner.FindComponent(""), nullptr);
}

// ---- state ----

TEST_F(ComponentTest, DesigningPassesToOwnedComponents) {
  TProbe Owner(nullptr, "Owner");
  auto* Before = new TProbe(&Owner, "Before");
  // Reaches the components that exist now. One created later takes the state from its owner, which
  // After checks.
  Owner.SetDesigning(true);
  auto* After = new TProbe(&Owner, "After");
  EXPECT_TRUE(Owner.InState(csDesigning));
  EXPECT_TRUE(Before->InState(csDesigning));
  EXPECT_TRUE(After->InState(csDesigning));
  Owner.SetDesigning(false);
  EXPECT_FALSE(Before->InState(csDesigning));
  EXPECT_FALSE(After->InState(csDesigning));
}

TEST_F(ComponentTest, LoadedEndsLoading) {
  TProbe C(nullptr, "C");
  // One call sets both the loading and the reading state, and Loaded must clear both.
  C.SetLoading(true);
  EXPECT_TRUE(C.InState(csLoading));
  EXPECT_TRUE(C.InState(csReading));
  C.Loaded();
  EXPECT_FALSE(C.InState(csLoading));
  EXPECT_FALSE(C.InState(csReading));
}

} // namespace
