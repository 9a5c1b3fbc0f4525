import { AuthProvider, useAuth } from "./auth/auth-context";
import { LoadingScreen } from "./screens/loading";
import { SignInScreen } from "./screens/sign-in";
import { Shell } from "./shell/shell";

function Gate() {
  const { user, profile, loading } = useAuth();
  if (!user && !profile && !loading) return <SignInScreen />;
  if (loading && !profile) return <LoadingScreen />;
  return <Shell />;
}

export function App() {
  return (
    <AuthProvider>
      <Gate />
    </AuthProvider>
  );
}
