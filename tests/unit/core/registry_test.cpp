// The class registry behind PublishClass.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "core_test_classes.h"
#include "typinfo.h"

using namespace coretest;
using ::testing::HasSubstr;

namespace {

// Two small classes used by this file alone. The tests below register them repeatedly with
// different members, which would upset other tests if done to the shared classes.
class TRegBase : public TPersistent {
  SPLASH_CLASS(TRegBase)
public:
  int A = 0;
};

class TRegDerived : public TRegBase {
  SPLASH_CLASS(TRegDerived)
};

TEST(RegistryTest, FindsClassesAndMembersIgnoringCaseThroughTheParents) {
  RegisterTestClasses();
  const TClassInfo* Root = ClassRegistry::Find("ttestroot");
  ASSERT_NE(Root, nullptr);
  EXPECT_EQ(Root->Name, "TTestRoot");
  EXPECT_TRUE(Root->InheritsFrom("TComponent"));
  // TPersistent is the parent of a parent, so the search has to go up more than one step.
  EXPECT_TRUE(Root->InheritsFrom("tpersistent"));
  EXPECT_FALSE(Root->InheritsFrom("TThing"));
  ASSERT_NE(Root->FindProp("caption"), nullptr);
  EXPECT_EQ(Root->FindProp("caption")->Name, "Caption");
  EXPECT_EQ(Root->FindProp("Thing1"), nullptr) << "a published field is no property";
  EXPECT_NE(Root->FindField("thing1"), nullptr);
  EXPECT_NE(Root->FindMethod("ROOTCLICK"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TNoSuchClass"), nullptr);
}

TEST(RegistryTest, OnlyComponentClassesGetAFactory) {
  RegisterTestClasses();
  // CreateComponent is empty for fonts and collection items, which are not components, so code
  // that creates by class name has to test it before calling.
  EXPECT_TRUE(ClassRegistry::Find("TThing")->CreateComponent);
  EXPECT_FALSE(ClassRegistry::Find("TTestFont")->CreateComponent);
  EXPECT_FALSE(ClassRegistry::Find("TTestItem")->CreateComponent);
  // Made is not deleted here: the owner frees its components when it goes out of scope.
  TThing Owner(nullptr);
  TComponent* Made = ClassRegistry::Find("TOther")->CreateComponent(&Owner);
  EXPECT_STREQ(Made->ClassName(), "TOther");
  EXPECT_EQ(Made->Owner(), &Owner);
}

TEST(RegistryTest, UnknownParentRaises) {
  try {
    ClassRegistry::Register("TOrphan", "TNoSuchParent");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr("TNoSuchParent"));
  }
  // The failed call must not leave a half-made entry behind that a later Find would return.
  EXPECT_EQ(ClassRegistry::Find("TOrphan"), nullptr);
}

// Registering a class again starts its members afresh; classes already registered below it must
// keep working (they point at it as their parent).
TEST(RegistryTest, RegisteringAParentAgainKeepsItsSubclassesIntact) {
  // A belongs to the base when the derived class is registered. The second registration of the
  // base offers A2 only, so through the derived class A2 must be found and A must be gone.
  PublishClass<TRegBase, TPersistent>().Property<int>("A", [](TRegBase& B, int V) { B.A = V; });
  PublishClass<TRegDerived, TRegBase>();
  PublishClass<TRegBase, TPersistent>().Property<int>("A2", [](TRegBase& B, int V) { B.A = V; });
  const TClassInfo* Derived = ClassRegistry::Find("TRegDerived");
  ASSERT_NE(Derived, nullptr);
  ASSERT_NE(Derived->Parent, nullptr);
  // Compares addresses: the parent seen from the derived class has to be the very entry that Find
  // returns now, not a stale one from the first registration.
  EXPECT_EQ(Derived->Parent, ClassRegistry::Find("TRegBase"));
  EXPECT_NE(Derived->FindProp("A2"), nullptr);
  EXPECT_EQ(Derived->FindProp("A"), nullptr);
  EXPECT_TRUE(Derived->InheritsFrom("TPersistent"));
}

TEST(RegistryTest, ARegistrationThatWouldMakeTheClassItsOwnAncestorRaises) {
  // Registering both again makes the test independent of what the one before it left in the
  // registry.
  PublishClass<TRegBase, TPersistent>();
  PublishClass<TRegDerived, TRegBase>();
  // Accepting this would make the chain run from TRegBase to TRegDerived and back, and any walk up
  // the parents would never end.
  EXPECT_THROW(ClassRegistry::Register("TRegBase", "TRegDerived"), Exception);
  EXPECT_THROW(ClassRegistry::Register("TRegDerived", "TRegDerived"), Exception);
  // The failed attempts changed nothing: the chain still ends.
  EXPECT_TRUE(ClassRegistry::Find("TRegDerived")->InheritsFrom("TObject"));
  // A name that does not exist forces the search through every parent up to the last, so a loop in
  // the chain would hang here.
  EXPECT_FALSE(ClassRegistry::Find("TRegDerived")->FindProp("NoSuch"));
}

} // namespace
